// What holds a function to its line in entry_points.h: L2BI_CHECK_ENTRY(module, name, result,
// (arguments)) fails to compile, naming l2bi_NAME, unless the function declared before it has
// exactly the C++ parameters and result that the words of that line stand for, and is
// noexcept; a `bytes` or `words` result also needs its l2bi_NAME_size or
// l2bi_NAME_count, taking the same parameters. A handle is any pointer to a record, const or
// not: to the script it is only a number handed back. Bytes given as `const char*` and their
// count pass for a text and a u32 as well: C++ cannot tell the two apart, the line says which.

#pragma once

#include <cstdint>
#include <type_traits>

namespace l2bi::entry_kinds {

// The words of entry_points.h, as types, so that a line's (arguments) is a parameter list.
struct none {};
struct i32 {};
struct u32 {};
struct f64 {};
struct handle {};
struct text {};
struct bytes {};
struct words {};

template <class... T>
struct Types {};

// What a C++ parameter or result must be.
template <class T>
struct Exactly {
  template <class Actual>
  static constexpr bool kFits = std::is_same_v<Actual, T>;
};
struct AnyHandle {
  template <class Actual>
  static constexpr bool kFits = std::is_pointer_v<Actual> &&
                                std::is_class_v<std::remove_cv_t<std::remove_pointer_t<Actual>>>;
};
struct BytePointer {
  template <class Actual>
  static constexpr bool kFits =
      std::is_same_v<Actual, const std::uint8_t*> || std::is_same_v<Actual, const char*>;
};

// The C++ parameters each word of an argument list stands for: one each, two for bytes and
// words (a pointer, then a count).
template <class Kind>
struct Parameters;
template <>
struct Parameters<i32> { using type = Types<Exactly<std::int32_t>>; };
template <>
struct Parameters<u32> { using type = Types<Exactly<std::uint32_t>>; };
template <>
struct Parameters<f64> { using type = Types<Exactly<double>>; };
template <>
struct Parameters<handle> { using type = Types<AnyHandle>; };
template <>
struct Parameters<text> { using type = Types<Exactly<const char*>>; };
template <>
struct Parameters<bytes> { using type = Types<BytePointer, Exactly<std::uint32_t>>; };
template <>
struct Parameters<words> {
  using type = Types<Exactly<const std::uint32_t*>, Exactly<std::uint32_t>>;
};

// The C++ result each word stands for.
template <class Kind>
struct Result { using type = typename Parameters<Kind>::type; };
template <>
struct Result<none> { using type = Types<Exactly<void>>; };
template <>
struct Result<bytes> { using type = Types<Exactly<const std::uint8_t*>>; };
template <>
struct Result<words> { using type = Types<Exactly<const std::uint32_t*>>; };

template <class... Lists>
struct Joined;
template <>
struct Joined<> { using type = Types<>; };
template <class... A>
struct Joined<Types<A...>> { using type = Types<A...>; };
template <class... A, class... B, class... Rest>
struct Joined<Types<A...>, Types<B...>, Rest...> {
  using type = typename Joined<Types<A..., B...>, Rest...>::type;
};

// Whether each actual type fits its matcher, the lists of equal length.
template <class Actual, class Wanted, class = void>
struct Fits : std::false_type {};
template <class... Actual, class... Wanted>
struct Fits<Types<Actual...>, Types<Wanted...>,
            std::enable_if_t<sizeof...(Actual) == sizeof...(Wanted)>>
    : std::bool_constant<(Wanted::template kFits<Actual> && ...)> {};

// Whether the function type `Function` is what `Declared`, a result word over argument words
// (`i32(handle, u32)`), stands for.
template <class Function, class Declared>
struct Matches : std::false_type {};
template <class R, class... A, class Kind, class... Kinds>
struct Matches<R(A...) noexcept, Kind(Kinds...)>
    : std::bool_constant<
          Fits<Types<R>, typename Result<Kind>::type>::value &&
          Fits<Types<A...>, typename Joined<typename Parameters<Kinds>::type...>::type>::value> {};

// Whether `Count` is the count beside a result of `Function` of the word `Kind`: it takes the
// same parameters and gives a std::uint32_t.
template <class Count, class Function, class Kind>
struct CountMatches : std::false_type {};
template <class R, class S, class... A, class Kind>
struct CountMatches<S(A...) noexcept, R(A...) noexcept, Kind>
    : std::bool_constant<std::is_same_v<S, std::uint32_t>> {};

}  // namespace l2bi::entry_kinds

// The count beside a bytes or words result; nothing beside any other.
#define L2BI_CHECK_COUNT(name, count, kind)                                                    \
  static_assert(::l2bi::entry_kinds::CountMatches<decltype(::l2bi_##name##count),              \
                                                  decltype(::l2bi_##name), kind>::value,       \
                "l2bi_" #name #count " does not give the count of l2bi_" #name                 \
                " for the same arguments");
#define L2BI_CHECK_COUNT_none(name)
#define L2BI_CHECK_COUNT_i32(name)
#define L2BI_CHECK_COUNT_u32(name)
#define L2BI_CHECK_COUNT_f64(name)
#define L2BI_CHECK_COUNT_handle(name)
#define L2BI_CHECK_COUNT_text(name)
#define L2BI_CHECK_COUNT_bytes(name) L2BI_CHECK_COUNT(name, _size, bytes)
#define L2BI_CHECK_COUNT_words(name) L2BI_CHECK_COUNT(name, _count, words)

#define L2BI_CHECK_ENTRY(module, name, result, arguments)                                      \
  namespace l2bi::entry_kinds {                                                                \
  static_assert(Matches<decltype(::l2bi_##name), result arguments>::value,                     \
                "l2bi_" #name " differs from its line in entry_points.h");                     \
  L2BI_CHECK_COUNT_##result(name)                                                              \
  }
