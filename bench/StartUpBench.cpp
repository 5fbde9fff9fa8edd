// A player's start-up: the player made and its script globals built (the
// native classes and the built-in class movie), then torn down, against
// the same with the general member registration and against Lua 5.4 as a
// peer making a state with its standard libraries.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>

#include "player/Player.h"
#include "runtime/interpreter/InterpreterState.h"

namespace {

// The player alone, without its globals: what the globals add is the
// difference to the next benchmark.
void BM_PlayerWithoutGlobals(benchmark::State& state) {
  for (auto _ : state) {
    Player* player = Player::create(8);
    if (player == nullptr) {
      state.SkipWithError("the player could not be made");
      break;
    }
    delete player;
  }
}
BENCHMARK(BM_PlayerWithoutGlobals)->Unit(benchmark::kMicrosecond);

void BM_PlayerWithGlobals(benchmark::State& state) {
  const int version = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Player* player = Player::create(version);
    if (player == nullptr || player->initGlobals() == nullptr) {
      state.SkipWithError("the globals could not be built");
      delete player;
      break;
    }
    delete player;
  }
}
BENCHMARK(BM_PlayerWithGlobals)->Arg(6)->Arg(8)->Unit(benchmark::kMicrosecond);

// The same with every member registered through the general lookups and
// puts: the difference to the last benchmark is what the direct class
// links and the plain name lists save.
void BM_PlayerWithGeneralRegistration(benchmark::State& state) {
  for (auto _ : state) {
    Player* player = Player::create(8);
    InterpreterState* interpreter = player != nullptr ? player->ensureInterpreterState() : nullptr;
    if (interpreter == nullptr) {
      state.SkipWithError("the player could not be made");
      delete player;
      break;
    }
    interpreter->registrationLinks = InterpreterState::RegistrationLinks::kGeneral;
    if (player->initGlobals() == nullptr) {
      state.SkipWithError("the globals could not be built");
      delete player;
      break;
    }
    delete player;
  }
}
BENCHMARK(BM_PlayerWithGeneralRegistration)->Unit(benchmark::kMicrosecond);

// The peer, loaded at run time so that the benchmark builds without it.
struct Lua {
  using State = void;
  State* (*newState)() = nullptr;
  void (*openLibraries)(State*) = nullptr;
  void (*close)(State*) = nullptr;
  bool loaded = false;

  static Lua& instance() {
    static Lua lua = [] {
      Lua result;
      void* library = dlopen("liblua5.4.so.0", RTLD_NOW);
      if (library == nullptr) return result;
      result.newState = reinterpret_cast<State* (*)()>(dlsym(library, "luaL_newstate"));
      result.openLibraries = reinterpret_cast<void (*)(State*)>(dlsym(library, "luaL_openlibs"));
      result.close = reinterpret_cast<void (*)(State*)>(dlsym(library, "lua_close"));
      result.loaded = result.newState && result.openLibraries && result.close;
      return result;
    }();
    return lua;
  }
};

void BM_LuaStateWithLibraries(benchmark::State& state) {
  Lua& lua = Lua::instance();
  if (!lua.loaded) {
    state.SkipWithError("liblua5.4 is not installed (bench/scripts/install-peers)");
    return;
  }
  for (auto _ : state) {
    Lua::State* interpreter = lua.newState();
    if (interpreter == nullptr) {
      state.SkipWithError("the Lua state could not be made");
      break;
    }
    lua.openLibraries(interpreter);
    lua.close(interpreter);
  }
}
BENCHMARK(BM_LuaStateWithLibraries)->Unit(benchmark::kMicrosecond);

}  // namespace
