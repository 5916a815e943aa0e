// The login an administrator stored for the program in the operator
// account's own credential store, read at start-up: the password box (and,
// where the store keeps one, the user box) starts with it, so that no
// password is compiled into the program or typed on a command line.
//   Windows: the Credential Manager, a generic credential named
//     "cardrecode" (cmdkey /generic:cardrecode /user:APPL /pass);
//   Linux: the Secret Service through libsecret, a secret with the
//     attribute application = cardrecode
//     (secret-tool store --label=cardrecode application cardrecode).
// The store's library is loaded at run time: without it, or with nothing
// stored, there is no login, and the boxes start as stored in the form.
#pragma once

#include <optional>
#include <string>

inline constexpr char kStoredLoginName[] = "cardrecode";

struct StoredLogin {
  std::optional<std::string> user;  // UTF-8; Linux's store keeps none
  std::string password;             // UTF-8
};

std::optional<StoredLogin> ReadStoredLogin();
