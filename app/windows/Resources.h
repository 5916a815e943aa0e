// The program's resource ids, shared by its resource script (native.rc) and
// its code: a preprocessor's names, since the resource compiler reads them.
#pragma once

// The main icon, its nine stored forms: the first icon group, which
// Explorer, the taskbar and the window show.
#define CARDRECODE_ICON 1
// The manifest the loader reads for a program (CREATEPROCESS_MANIFEST_RESOURCE_ID),
// of the manifest type (RT_MANIFEST).
#define CARDRECODE_MANIFEST 1
#define CARDRECODE_RT_MANIFEST 24
