/* The real Firebird client under a Windows face: a Winelib DLL that Wine
 * loads for a Windows program as gds32.dll or fbclient.dll, exporting the
 * client's entry points with the Windows calling convention and forwarding
 * each to the Linux libfbclient.so.2 of the same width. The exports of each
 * face are listed in its module-definition file: gds32.def only what every
 * client of the family has, fbclient.def Firebird's own too. */
#include <windef.h>

#include "tests/face/ClientForwards.h"

/* A Windows entry point face_NAME forwarding to the client's NAME. */
#define FORWARD(result, name, params, args)                 \
  result WINAPI face_##name params {                        \
    static result(*real) params = NULL;                     \
    if (real == NULL) real = (result(*) params)Real(#name); \
    return real args;                                       \
  }

FORWARD_SHARED(FORWARD)
FORWARD_PREPARE(FORWARD)
FORWARD_INTERPRETE(FORWARD)
FORWARD_FETCH(FORWARD)
FORWARD_EXECUTE2(FORWARD)
FORWARD_COMMIT(FORWARD)
FORWARD_ROLLBACK(FORWARD)
FORWARD_DETACH(FORWARD)
FORWARD_FIREBIRD(FORWARD)
FORWARD_CANCEL(FORWARD)
