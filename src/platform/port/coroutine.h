#pragma once
// The coroutine types, from <coroutine> where the library has it and from the
// pre-standard <experimental/coroutine> otherwise (emscripten's libc++ 13).
// Code names them through ht::coro so both builds compile the same source.
#if __has_include(<coroutine>)
#include <coroutine>
namespace ht::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace ht::coro
#else
#include <experimental/coroutine>
namespace ht::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace ht::coro
#endif
