#pragma once
// The account's home folder, apart from System.h: that header is on the
// ground floor (Sync.h includes it) and stays free of <string>.

#include <string>

namespace win {
// The account's home folder: HOME when set, else the home the password
// database gives the user (a session started without HOME, by a service or
// `env -i`); empty when neither knows one.
std::string HomeFolder();
// The folder that takes the home's place for an account without one: its
// runtime folder (RuntimeFolder), private to it, never a folder that other
// accounts share such as /tmp or the root.
std::string HomeOrPrivateFolder();
// Tests: what the password database answers for the account's home (empty:
// the account has no entry); null asks the database again.
using AccountHomeLookup = std::string (*)();
void SetAccountHomeLookupForTesting(AccountHomeLookup lookup);
} // namespace win
