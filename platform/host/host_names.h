// DOS names: the 8.3 rules, the 11-character blank-padded form that orders a
// directory and matches a search, the aliases that stand for host names DOS
// cannot hold, and search patterns. Plain functions over text; nothing here
// looks at the host.
#ifndef PLATFORM_HOST_HOST_NAMES_H
#define PLATFORM_HOST_HOST_NAMES_H

#include <stdint.h>

#include <string>

char host_name_upper(char c);
// A byte DOS allows in a name part (letters of either case, digits and
// !#$%&'()-@^_`{}~).
int host_name_char_allowed(uint8_t c);
// Whether a host name is a valid 8.3 name as it stands (case aside).
int host_name_is_83(const std::string& host);
// NAME.EXT <-> its 11-character blank-padded form ("." and ".." as they are).
std::string host_name_fcb(const std::string& dos);
std::string host_name_from_fcb(const std::string& fcb);
// A component of a path a program passes, as the DOS name it stands for: a
// trailing dot dropped, name part cut to 8 and extension to 3, upper case.
// 0 when it cannot be a DOS name.
int host_name_normalize(const std::string& component, std::string* dos);

// The alias NAME~N.EXT of a host name for a number n: its basis is made of
// allowed characters only, so a crafted host name can never put a separator,
// a wildcard or a control byte into a DOS path. key: the same for every
// host name that shares the basis.
std::string host_alias_key(const std::string& host);
std::string host_alias_name(const std::string& host, unsigned n);

// The 11-character pattern of the last component of a search ('?' matches
// any byte), or 0 when no name can match it.
int host_search_pattern(const std::string& text, std::string* pattern);
int host_pattern_matches(const std::string& pattern, const std::string& fcb);
int host_pattern_has_wildcard(const std::string& pattern);

#endif
