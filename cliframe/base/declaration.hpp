// The per-type declaration of a record: the bases it embeds and the fields
// that carry attribute texts, in declaration order.
//
// C++ has no reflection, so a record lists its own members once, beside its
// definition, in a static member function named `declaration`:
//
//   struct sleepCommand : cli::PlainCommand {
//     Duration Sleep{};
//     static Declaration declaration() {
//       return Declare<sleepCommand>(
//           Embed<cli::PlainCommand>(R"(name:"sleep" short-description:"sleeps forever")"),
//           Field("Sleep", &sleepCommand::Sleep, R"(long:"duration" default:"1s")"));
//     }
//   };
//
// The command-line parser, command registration and the environment loader
// all read this one description. The attribute texts are data: they are
// parsed by whoever reads them, so a malformed text is a real error there.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "cliframe/base/duration.hpp"
#include "cliframe/base/field_ops.hpp"
#include "cliframe/base/internal/type_name.hpp"

namespace cliframe {

// What a member holds, as far as the readers of declarations care.
enum class FieldKind {
  Bool,
  Int,       // signed integer of `bits` width
  Uint,      // unsigned integer of `bits` width
  Float,     // floating point of `bits` width
  String,    // std::string
  Duration,  // cliframe::Duration
  Record,    // a class type, read through its own declaration
  Other,     // anything else (lists, maps, functions, pointers, ...)
};

struct Declaration;

// One entry of a declaration: an embedded base or an attributed field.
struct Member {
  bool embedded = false;     // a base class rather than a data member
  bool nonPublic = false;    // declared NonPublic(): the parser and the loader skip it
  std::string name;          // the field's name; for a base, its type's name
  std::string attributes;    // the attribute text, exactly as declared
  FieldKind kind = FieldKind::Other;
  int bits = 0;              // width of Int, Uint and Float kinds
  std::string typeName;      // "bool", "int", "int32", "float64", "string", "duration", a record's name, ...
  std::string (*cppTypeName)() = nullptr;    // the type as C++ spells it, for declaration errors: "double", ...
  const std::type_info* type = nullptr;      // the member's type
  std::string kindName;      // the kind as a word: "bool", "int", "string", "struct", "slice", "map", "func", "ptr", ...
  const Declaration* (*record)() = nullptr;  // the nested record's declaration (Record kind)
  const FieldOps* ops = nullptr;             // every write into the member goes through these
  std::function<void*(void*)> address;       // from the owning record to this member
};

// The description of one record type.
struct Declaration {
  std::string name;              // the record type's unqualified name
  std::vector<Member> members;   // in declaration order
  const std::type_info* type = nullptr;  // the record type Declare<T> was given; null when built otherwise
};

// The member's type as C++ spells it ("double", "std::vector<std::string>"),
// for the messages about declarations; its declared type name when the
// declaration was built without Declare.
inline std::string CppTypeNameOf(const Member& member) {
  return member.cppTypeName != nullptr ? member.cppTypeName() : member.typeName;
}

// Whether declaration was declared for the record type `type` itself, not
// inherited from a base whose declaration() the record does not hide (a
// declaration built without Declare counts as the record's own).
inline bool DeclaresItself(const Declaration& declaration, const std::type_info& type) {
  return declaration.type == nullptr || *declaration.type == type;
}

namespace internal {

template <class T, class = void>
struct HasDeclaration : std::false_type {};
template <class T>
struct HasDeclaration<T, std::void_t<decltype(T::declaration())>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsFunction : std::is_function<T> {};
template <class R, class... A>
struct IsFunction<std::function<R(A...)>> : std::true_type {};

template <int Bits>
constexpr const char* sizedName(const char* base64, const char* b8, const char* b16, const char* b32) {
  return Bits == 8 ? b8 : Bits == 16 ? b16 : Bits == 32 ? b32 : base64;
}

}  // namespace internal

// True for class types that are read as records: those with a declaration,
// and any other class that is not one of the value kinds below.
template <class T>
constexpr bool IsRecord =
    std::is_class_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, Duration> &&
    !internal::IsVector<T>::value && !internal::IsMap<T>::value && !internal::IsFunction<T>::value;

template <class T>
const Declaration& DeclarationOf();

// The kind of T with its width.
template <class T>
constexpr FieldKind KindOf() {
  if constexpr (std::is_same_v<T, bool>) return FieldKind::Bool;
  else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) return FieldKind::Int;
  else if constexpr (std::is_integral_v<T>) return FieldKind::Uint;
  else if constexpr (std::is_floating_point_v<T>) return FieldKind::Float;
  else if constexpr (std::is_same_v<T, std::string>) return FieldKind::String;
  else if constexpr (std::is_same_v<T, Duration>) return FieldKind::Duration;
  else if constexpr (IsRecord<T>) return FieldKind::Record;
  else return FieldKind::Other;
}

// The lower-case word for the kind of T: "bool", "int" (64 bits), "int32",
// "uint8", "float64", "string", "duration", "struct", "slice", "map",
// "func", "ptr", "array", ... Signed and unsigned integers are named by
// width, with the 64-bit ones plain "int" and "uint".
template <class T>
std::string KindName() {
  constexpr int bits = int(sizeof(T) * 8);
  constexpr FieldKind kind = KindOf<T>();
  if constexpr (kind == FieldKind::Bool) return "bool";
  else if constexpr (kind == FieldKind::Int) return internal::sizedName<bits>("int", "int8", "int16", "int32");
  else if constexpr (kind == FieldKind::Uint) return internal::sizedName<bits>("uint", "uint8", "uint16", "uint32");
  else if constexpr (kind == FieldKind::Float) return bits == 32 ? "float32" : "float64";
  else if constexpr (kind == FieldKind::String) return "string";
  else if constexpr (kind == FieldKind::Duration) return "duration";
  else if constexpr (kind == FieldKind::Record) return "struct";
  else if constexpr (internal::IsVector<T>::value) return "slice";
  else if constexpr (internal::IsMap<T>::value) return "map";
  else if constexpr (internal::IsFunction<T>::value) return "func";
  else if constexpr (std::is_pointer_v<T>) return "ptr";
  else if constexpr (std::is_array_v<T>) return "array";
  else if constexpr (std::is_enum_v<T>) return "int";
  else return "invalid";
}

// The name of T as its declarations and messages show it: the kind name, or
// the unqualified class name for a record.
template <class T>
std::string TypeName() {
  if constexpr (KindOf<T>() == FieldKind::Record) return internal::UnqualifiedNameOf<T>();
  else return KindName<T>();
}

namespace internal {

template <class Owner, class M>
Member makeMember(std::string name, std::string attributes, bool embedded) {
  Member m;
  m.embedded = embedded;
  m.name = std::move(name);
  m.attributes = std::move(attributes);
  m.kind = KindOf<M>();
  m.bits = int(sizeof(M) * 8);
  m.typeName = TypeName<M>();
  m.kindName = KindName<M>();
  m.cppTypeName = &CppTypeName<M>;
  m.type = &typeid(M);
  if constexpr (KindOf<M>() == FieldKind::Record) m.record = [] { return &DeclarationOf<M>(); };
  m.ops = FieldOpsOf<M>();
  return m;
}

}  // namespace internal

// A base class B of the declared record, with its attribute text.
template <class B>
struct EmbedSpec {
  std::string attributes;
  bool nonPublic = false;
  // Marks the base as non-public: the parser and the environment loader skip it.
  EmbedSpec NonPublic() const { return {attributes, true}; }
};

// Declares that the record embeds (derives publicly from) B.
template <class B>
EmbedSpec<B> Embed(std::string attributes = "") {
  return {std::move(attributes)};
}

// A data member of the declared record, with its name and attribute text.
template <class T, class M>
struct FieldSpec {
  std::string name;
  M T::*member;
  std::string attributes;
  bool nonPublic = false;
  // Marks the field as non-public: the parser and the environment loader skip it.
  FieldSpec NonPublic() const { return {name, member, attributes, true}; }
};

// Declares the data member `member`, called `name`, with its attribute text.
template <class T, class M>
FieldSpec<T, M> Field(std::string name, M T::*member, std::string attributes = "") {
  return {std::move(name), member, std::move(attributes)};
}

namespace internal {

// The specs are taken by value, so that a declaration's texts are moved
// into its members rather than copied.
template <class T, class B>
Member toMember(EmbedSpec<B> entry) {
  static_assert(std::is_base_of_v<B, T>,
                "Embed<B> needs B to be a public base class of the declared record: derive the record from B "
                "(struct myCommand : cli::PlainCommand, B) rather than holding a B member");
  static_assert(IsRecord<B>, "only records can be embedded");
  Member m = makeMember<T, B>(internal::UnqualifiedNameOf<B>(), std::move(entry.attributes), true);
  m.nonPublic = entry.nonPublic;
  // Without the base the cast below cannot compile either; the assertion
  // above is then the one complaint.
  if constexpr (std::is_base_of_v<B, T>) {
    m.address = [](void* owner) -> void* { return static_cast<B*>(static_cast<T*>(owner)); };
  }
  return m;
}

template <class T, class U, class M>
Member toMember(FieldSpec<U, M> entry) {
  static_assert(std::is_base_of_v<U, T>, "Field of a record that is not this one or a base");
  // A field of a class type is read through that type's declaration; one
  // without a declaration would be read as a record with no members, and
  // its attributes would silently do nothing.
  static_assert(!IsOptional<M>::value,
                "a declared field cannot be a std::optional, which nothing fills: declare the value itself "
                "(int64_t Count = 0;), whose initial value stays when no source gives one");
  static_assert(IsOptional<M>::value || !IsRecord<M> || HasDeclaration<M>::value,
                "a declared field of a class type is read through that type's declaration, and this type has "
                "none: give it a `static Declaration declaration()`, or make the field std::string, bool, a signed "
                "integer or cliframe::Duration");
  Member m = makeMember<T, M>(std::move(entry.name), std::move(entry.attributes), false);
  m.nonPublic = entry.nonPublic;
  M U::*member = entry.member;
  m.address = [member](void* owner) -> void* { return &(static_cast<T*>(owner)->*member); };
  return m;
}

}  // namespace internal

// Builds the declaration of T from its members in declaration order.
template <class T, class... Specs>
Declaration Declare(Specs... specs) {
  // Not a braced list: its elements could only be copied into the vector.
  Declaration declaration{internal::UnqualifiedNameOf<T>(), {}, &typeid(T)};
  declaration.members.reserve(sizeof...(Specs));
  (declaration.members.push_back(internal::toMember<T>(std::move(specs))), ...);
  return declaration;
}

// The declaration of record type T, built once from T::declaration() and
// never destroyed; a class without one reads as a record with no members.
// Thread-safe.
template <class T>
const Declaration& DeclarationOf() {
  static const Declaration* decl = [] {
    if constexpr (internal::HasDeclaration<T>::value) return new Declaration(T::declaration());
    else return new Declaration{internal::UnqualifiedNameOf<T>(), {}};
  }();
  return *decl;
}

// A record object together with its declaration.
struct RecordRef {
  void* object = nullptr;
  const Declaration* declaration = nullptr;
};

// Refers to *object through the declaration of T.
template <class T>
RecordRef RefOf(T* object) {
  return {object, &DeclarationOf<T>()};
}

}  // namespace cliframe
