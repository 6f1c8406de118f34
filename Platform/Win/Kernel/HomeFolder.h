#pragma once
// The account's home folder, apart from System.h: that header is on the
// ground floor (Sync.h includes it) and stays free of <string>.

#include <string>

namespace win {
// The account's home folder: HOME when set, else the home the password
// database gives the user (a session started without HOME, by a service or
// `env -i`); empty when neither knows one.
std::string HomeFolder();
} // namespace win
