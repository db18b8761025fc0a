// Do not depend on directly: reading option declarations.
#pragma once

#include "cliframe/base/declaration.hpp"
#include "cliframe/base/error.hpp"
#include "cliframe/flags/option.hpp"

namespace cliframe::flags::internal {

// Reads the options that the record behind `record` declares into main: the
// options of its fields, of its embedded records and of its record-typed
// fields, where an embedded record or record-typed field with a `group`
// attribute becomes a sub-group in field order. Non-public members are
// skipped. Fails with a CommandLineError of kind InvalidAttributes
// (malformed attribute text, an option on a type that cannot hold one, a
// default outside the choices or that does not convert, a long or short
// name no command line can give, a boolean starting true that no variable
// can turn off), ShortNameTooLong, BooleanDefault (a boolean with a
// default) or DuplicatedFlag (two options of the record, or one and the
// built-in help option, share a name; one field is listed twice); with
// several faults, the first one's kind and all their messages joined by
// "; ". main is then incomplete and must be dropped.
Error ReadOptions(RecordRef record, Group* main);

}  // namespace cliframe::flags::internal
