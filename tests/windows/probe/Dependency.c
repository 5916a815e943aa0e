// A library a client library needs, for the loader's search test: the test
// places it beside the client or plants it in the current folder.
__declspec(dllexport) int probe_dependency(void) { return 1; }
