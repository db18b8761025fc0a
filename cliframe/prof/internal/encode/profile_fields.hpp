// Do not depend on directly: the field numbers of profile.proto's messages,
// one enum per message, each field named as the schema names it. The
// encoder writes through them and prof's test reader reads through them;
// go tool pprof, reading what the encoder wrote, is what checks the numbers.
// Only the fields this encoder writes are listed.
#pragma once

namespace cliframe::prof::internal {

// message Profile
enum class ProfileField : int {
  kSampleType = 1,          // repeated ValueType sample_type
  kSample = 2,              // repeated Sample sample
  kMapping = 3,             // repeated Mapping mapping
  kLocation = 4,            // repeated Location location
  kFunction = 5,            // repeated Function function
  kStringTable = 6,         // repeated string string_table
  kTimeNanos = 9,           // int64 time_nanos
  kDurationNanos = 10,      // int64 duration_nanos
  kPeriodType = 11,         // ValueType period_type
  kPeriod = 12,             // int64 period
  kComment = 13,            // repeated int64 comment
  kDefaultSampleType = 14,  // int64 default_sample_type
};

// message ValueType
enum class ValueTypeField : int {
  kType = 1,  // int64 type
  kUnit = 2,  // int64 unit
};

// message Sample
enum class SampleField : int {
  kLocationId = 1,  // repeated uint64 location_id
  kValue = 2,       // repeated int64 value
  kLabel = 3,       // repeated Label label
};

// message Label
enum class LabelField : int {
  kKey = 1,  // int64 key
  kStr = 2,  // int64 str
  kNum = 3,  // int64 num
};

// message Mapping
enum class MappingField : int {
  kId = 1,                // uint64 id
  kMemoryStart = 2,       // uint64 memory_start
  kMemoryLimit = 3,       // uint64 memory_limit
  kFileOffset = 4,        // uint64 file_offset
  kFilename = 5,          // int64 filename
  kBuildId = 6,           // int64 build_id
  kHasFunctions = 7,      // bool has_functions
  kHasFilenames = 8,      // bool has_filenames
  kHasLineNumbers = 9,    // bool has_line_numbers
  kHasInlineFrames = 10,  // bool has_inline_frames
};

// message Location
enum class LocationField : int {
  kId = 1,         // uint64 id
  kMappingId = 2,  // uint64 mapping_id
  kAddress = 3,    // uint64 address
  kLine = 4,       // repeated Line line
};

// message Line
enum class LineField : int {
  kFunctionId = 1,  // uint64 function_id
  kLine = 2,        // int64 line
};

// message Function
enum class FunctionField : int {
  kId = 1,          // uint64 id
  kName = 2,        // int64 name
  kSystemName = 3,  // int64 system_name
  kFilename = 4,    // int64 filename
};

}  // namespace cliframe::prof::internal
