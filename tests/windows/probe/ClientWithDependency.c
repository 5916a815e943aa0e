// A library that needs another (probe_dependency.dll), as a client library
// needs its runtime: loading it loads that one through the loader's search.
__declspec(dllimport) int probe_dependency(void);

__declspec(dllexport) int probe_client(void) { return probe_dependency(); }
