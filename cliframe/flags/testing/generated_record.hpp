// Test support: a record whose fields and attribute texts are chosen at run
// time, for fuzzing declarations and for benchmarks with many options.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "cliframe/base/declaration.hpp"
#include "cliframe/base/duration.hpp"
#include "cliframe/flags/testing/basic_commands.hpp"

namespace cliframe::flags::testing {

class GeneratedRecord {
 public:
  enum class Kind { String, Int64, Int32, Int8, Bool, Duration, Float, Group };
  static constexpr int kKinds = 8;

  GeneratedRecord() = default;
  GeneratedRecord(const GeneratedRecord&) = delete;
  GeneratedRecord& operator=(const GeneratedRecord&) = delete;

  // Appends a member of kind with its attribute text. A Group member is a
  // LogOptions record, embedded or as a field.
  void Add(Kind kind, std::string attributes, bool embedded = false) {
    size_t index = slots_.size();
    slots_.emplace_back();
    Member m;
    m.name = "F";
    m.name += std::to_string(index);
    m.attributes = std::move(attributes);
    m.embedded = kind == Kind::Group && embedded;
    switch (kind) {
      case Kind::String:
        describe<std::string>(
            &m, [](Slot& s) -> void* { return &s.text; }, index);
        break;
      case Kind::Int64:
        describe<int64_t>(
            &m, [](Slot& s) -> void* { return &s.i64; }, index);
        break;
      case Kind::Int32:
        describe<int32_t>(
            &m, [](Slot& s) -> void* { return &s.i32; }, index);
        break;
      case Kind::Int8:
        describe<int8_t>(
            &m, [](Slot& s) -> void* { return &s.i8; }, index);
        break;
      case Kind::Bool:
        describe<bool>(
            &m, [](Slot& s) -> void* { return &s.flag; }, index);
        break;
      case Kind::Duration:
        describe<Duration>(
            &m, [](Slot& s) -> void* { return &s.duration; }, index);
        break;
      case Kind::Float:
        describe<double>(
            &m, [](Slot& s) -> void* { return &s.ratio; }, index);
        break;
      case Kind::Group:
        describe<LogOptions>(
            &m, [](Slot& s) -> void* { return &s.group; }, index);
        m.record = [] { return &DeclarationOf<LogOptions>(); };
        break;
    }
    declaration_.members.push_back(std::move(m));
  }

  RecordRef Ref() { return {this, &declaration_}; }

 private:
  struct Slot {
    std::string text;
    int64_t i64 = 0;
    int32_t i32 = 0;
    int8_t i8 = 0;
    bool flag = false;
    Duration duration{};
    double ratio = 0;
    LogOptions group;
  };

  template <class T>
  static void describe(Member* m, void* (*pick)(Slot&), size_t index) {
    m->kind = KindOf<T>();
    m->bits = int(sizeof(T) * 8);
    m->typeName = cliframe::TypeName<T>();
    m->kindName = cliframe::KindName<T>();
    m->ops = FieldOpsOf<T>();
    m->address = [pick, index](void* owner) { return pick(static_cast<GeneratedRecord*>(owner)->slots_[index]); };
  }

  std::deque<Slot> slots_;  // a deque keeps the slots in place as it grows
  Declaration declaration_{"GeneratedRecord", {}};
};

}  // namespace cliframe::flags::testing
