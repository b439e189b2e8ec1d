// DOS names: the 8.3 rules, the 11-character blank-padded form that orders a
// directory and matches a search, the aliases that stand for host names DOS
// cannot hold, and search patterns. Plain functions over text; nothing here
// looks at the host.
#ifndef PLATFORM_HOST_HOST_NAMES_H
#define PLATFORM_HOST_HOST_NAMES_H

#include <stdint.h>

#include <string>

char host_name_upper(char c);
// A program's DOS name as the host's lines begin with it ("trevo").
std::string host_name_lower(const char* text);
// Whether a host name is a valid 8.3 name as it stands (case aside).
int host_name_is_83(const std::string& host);
// NAME.EXT <-> its 11-character blank-padded form ("." and ".." as they are).
std::string host_name_fcb(const std::string& dos);
std::string host_name_from_fcb(const std::string& fcb);
// A component of a path a program passes, as the DOS name it stands for: a
// trailing dot dropped, name part cut to 8 and extension to 3, upper case.
// 0 when it cannot be a DOS name.
int host_name_normalize(const std::string& component, std::string* dos);

// Aliases, each made from the host name alone, in the shape L hhhhh ~ h .EXT
// (a lead character, six base-36 digits, the name's extension of up to
// three characters). Each is built of allowed characters only, so a
// crafted host name can never put a separator, a wildcard or a control
// byte into a DOS path.
//
// The short name a Samba server shows its clients for the name, with its
// default mangling; 0 when Samba shows none DOS can hold: the name is not
// UTF-8 (Samba lists no such file) or Samba keeps it as it is (".abc").
int host_alias_samba(const std::string& host, std::string* alias);
// The host DOS's own alias of the same shape, from a hash of the name's
// exact bytes and a round number: where Samba has none, or another name in
// the folder holds it (a name that differs in case only, say), round 0,
// then 1 and on while the one before is taken.
std::string host_alias_own(const std::string& host, unsigned round);
// The last resort, should every round be taken: _ and a number n.
std::string host_alias_counted(uint32_t n);

// The hidden temporaries of files written whole (host_whole.h), which DOS
// never sees: .~dos-BOOT-PID-START-N, the first eight hexadecimal digits of
// the boot's identity, the process that made it and its start (clock ticks
// after the boot), and a serial number of that run's own. 1 with the parts
// for such a name, 0 for any other.
extern const char HOST_TEMPORARY_PREFIX[];
int host_temporary_parse(const std::string& name, std::string* boot, long* pid, unsigned long long* start);
int host_name_is_temporary(const std::string& name);

// The 11-character pattern of the last component of a search ('?' matches
// any byte), or 0 when no name can match it.
int host_search_pattern(const std::string& text, std::string* pattern);
int host_pattern_matches(const std::string& pattern, const std::string& fcb);
int host_pattern_has_wildcard(const std::string& pattern);

#endif
