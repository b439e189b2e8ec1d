// VELMAR, the attribute tool: its masks, flags and routines.
#ifndef VELMAR_VELMAR_H
#define VELMAR_VELMAR_H

#include <stdint.h>

#include "dosapi.h"

enum { FULL_PATH_SIZE = 160 };

extern uint16_t set_mask;      // bits to add
extern uint16_t keep_mask;     // bits to keep
extern uint16_t change_mode;   // 1: change attributes instead of listing
extern uint16_t no_banner;     // /[
extern uint16_t dos710;
extern char full_path[FULL_PATH_SIZE];

enum { VELMAR_EXIT_OK = 0, VELMAR_EXIT_FATAL = 1, VELMAR_EXIT_LONG_NAME = 255 };
enum { VMSG_CANNOT_OPEN = 1, VMSG_INVALID_OPTION = 2, VMSG_NO_FILES = 3 };

typedef void (*EntryRoutine)(const char* name, uint16_t attributes, const char* path);

void print_banner(void);
[[noreturn]] void fatal_error(uint16_t number, ...);

uint16_t for_each_match(const char* spec, DosFindRecord* record, uint16_t search_attributes,
                        EntryRoutine routine);
uint16_t has_wildcard(const char* text);
void list_entry(const char* name, uint16_t attributes, const char* path);
void change_entry(const char* name, uint16_t attributes, const char* path);
uint16_t file_attributes(const char* path, uint16_t value, uint16_t mode);
void print_attr_columns(uint16_t attributes);

#endif
