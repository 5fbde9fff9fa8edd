// A deterministic generator of valid action programs for the soak: each
// program is a random sequence of pieces (arithmetic on doubles, string
// building, objects and arrays made and dropped, recursive functions,
// methods, loops, try/catch/finally), and every piece leaves a variable
// whose value the generator knows, so a run that went wrong is seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/BytecodeAssembler.h"

namespace generated_scripts {

using Item = BytecodeAssembler::Item;
using Label = BytecodeAssembler::Label;
using Op = ActionOpcode;

// A variable of the target and the number it must hold after the run.
struct Expectation {
  // "v" and the piece's index, such as "v3". Helper variables add a letter to it and are not
  // listed here.
  std::string name;
  double value;
};

// Each piece appends its code and exactly one expectation, so the expectations stand in the order
// in which the pieces run.
struct Script {
  std::vector<uint8_t> code;
  std::vector<Expectation> expectations;
};

// The seed decides the whole series of programs, and each call of next() carries on from the state
// the last one left. Every piece draws its parameters from that state, emits code through the
// shared assembler and computes the expected number in C++ alongside. Adding, removing or
// reordering a draw changes all later programs of a seed.
class ScriptGenerator {
 public:
  // Zero is replaced because the xorshift below maps zero to zero and would then return nothing
  // else.
  explicit ScriptGenerator(uint64_t seed) : m_random(seed == 0 ? 0x2545F4914F6CDD1Du : seed) {}

  // A program of 4 to 11 pieces.
  Script next() {
    Script script;
    BytecodeAssembler code;
    const int pieces = 4 + static_cast<int>(below(8));
    for (int piece = 0; piece < pieces; ++piece) {
      // A name of its own keeps a piece from overwriting the result of an earlier one.
      const std::string name = "v" + std::to_string(piece);
      switch (below(8)) {
        case 0: arithmetic(code, name, &script); break;
        case 1: stringBuilding(code, name, &script); break;
        case 2: objectsInALoop(code, name, &script); break;
        case 3: arrays(code, name, &script); break;
        case 4: recursion(code, name, &script); break;
        case 5: method(code, name, &script); break;
        case 6: caughtThrow(code, name, &script); break;
        default: finallyBlock(code, name, &script); break;
      }
    }
    script.code = code.finish();
    return script;
  }

 private:
  // A 64-bit xorshift. Each of the three steps can be inverted, so a state that is not zero never
  // becomes zero.
  uint64_t nextRandom() {
    uint64_t x = m_random;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    m_random = x;
    return x;
  }
  // Gives 0 to bound - 1; bound must not be zero.
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(nextRandom() % bound); }
  // A double with a fraction, exact in binary: k / 8.
  double smallDouble() { return static_cast<double>(below(4000)) / 8.0 - 250.0; }

  // A counted loop over register 0: for (r0 = 0; r0 != count; r0++) body
  template <typename Body>
  static void loop(BytecodeAssembler& code, int count, Body body) {
    // The loop owns register 0, so loops cannot nest, and a body must neither write that register
    // nor leave anything on the stack.
    const Label top = code.newLabel();
    const Label done = code.newLabel();
    // Storing to a register leaves the value on the stack, hence the pop.
    code.pushInteger(0).storeRegister(0).op(Op::kPop);
    // The test is for equality and comes first: count 3 runs with 0, 1 and 2, and count 0 would
    // not run at all. A negative count would never be met by counting up.
    code.bind(top).push({Item::reg(0), Item::integer(count)}).op(Op::kEquals2).branchIfTrue(done);
    // Called once, to emit the body's code; the repetition comes from the jump back to top.
    body();
    code.pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop).jump(top);
    code.bind(done);
  }

  // name = ((a op b) * c) + d, on doubles.
  void arithmetic(BytecodeAssembler& code, const std::string& name, Script* script) {
    const double a = smallDouble();
    const double b = smallDouble();
    const double c = smallDouble();
    const double d = smallDouble();
    double value = 0;
    Op op = Op::kAdd2;
    switch (below(3)) {
      case 0: op = Op::kAdd2; value = a + b; break;
      case 1: op = Op::kSubtract; value = a - b; break;
      default: op = Op::kMultiply; value = a * b; break;
    }
    // The operands are multiples of 1/8 no larger than 250 in size, so the result is a multiple of
    // 1/512 that needs far fewer than 53 bits. Nothing is rounded, and the expected value is
    // exact.
    value = value * c + d;
    // The name goes below the value, where kSetVariable expects it. Pushing a before b makes
    // kSubtract give a - b.
    code.pushString(name.c_str()).pushNumber(a).pushNumber(b).op(op);
    code.pushNumber(c).op(Op::kMultiply).pushNumber(d).op(Op::kAdd2).op(Op::kSetVariable);
    script->expectations.push_back({name, value});
  }

  // s = "x"; for (...) s = s + r0 + "-"; name = s.length
  void stringBuilding(BytecodeAssembler& code, const std::string& name, Script* script) {
    const int count = 1 + static_cast<int>(below(200));
    const std::string text = name + "s";
    code.pushString(text.c_str()).pushString("x").op(Op::kSetVariable);
    // Counts the "x" that the text starts with.
    double length = 1;
    loop(code, count, [&]() {
      // The name is pushed twice: the upper one is used up by the read, the lower one waits for
      // the kSetVariable that ends the statement.
      code.pushString(text.c_str()).pushString(text.c_str()).op(Op::kGetVariable);
      code.pushRegister(0).op(Op::kAdd2).pushString("-").op(Op::kStringConcat).op(Op::kSetVariable);
    });
    // Each pass adds the digits of its index and a dash. For count 12 that is 1 + 10 * 2 + 2 * 3 =
    // 27.
    for (int i = 0; i < count; ++i) length += static_cast<double>(std::to_string(i).size()) + 1;
    code.pushString(name.c_str()).pushString(text.c_str()).op(Op::kGetVariable);
    code.pushString("length").op(Op::kGetMember).op(Op::kSetVariable);
    code.pushString(text.c_str()).op(Op::kDeleteVariable).op(Op::kPop);
    script->expectations.push_back({name, length});
  }

  // for (...) { o = {a: r0, b: "t" + r0}; o.c = r0 * 0.5; sum += o.a + o.c } name = sum; o dropped
  void objectsInALoop(BytecodeAssembler& code, const std::string& name, Script* script) {
    const int count = 1 + static_cast<int>(below(300));
    const std::string object = name + "o";
    // The body reads the sum before it writes it, so it has to start as a number.
    code.pushString(name.c_str()).pushInteger(0).op(Op::kSetVariable);
    loop(code, count, [&]() {
      // Two name and value pairs for kInitObject; the value of "b" is finished by the addition on
      // the next line.
      code.pushString(object.c_str()).push({Item::string("a"), Item::reg(0), Item::string("b"), Item::string("t")});
      code.pushRegister(0).op(Op::kAdd2).pushInteger(2).op(Op::kInitObject).op(Op::kSetVariable);
      code.pushString(object.c_str()).op(Op::kGetVariable).pushString("c");
      code.pushRegister(0).pushNumber(0.5).op(Op::kMultiply).op(Op::kSetMember);
      code.pushString(name.c_str()).pushString(name.c_str()).op(Op::kGetVariable);
      code.pushString(object.c_str()).op(Op::kGetVariable).pushString("a").op(Op::kGetMember).op(Op::kAdd2);
      code.pushString(object.c_str()).op(Op::kGetVariable).pushString("c").op(Op::kGetMember).op(Op::kAdd2);
      code.op(Op::kSetVariable);
    });
    // Overwriting the variable drops the last object; the earlier ones were dropped as each pass
    // replaced them.
    code.pushString(object.c_str()).push({Item::null()}).op(Op::kSetVariable);
    const double n = count;
    // Each pass adds 1.5 * r0, so the sum is 1.5 * n(n - 1) / 2. For n = 4: 0 + 1.5 + 3 + 4.5 = 9.
    script->expectations.push_back({name, 1.5 * n * (n - 1) / 2});
  }

  // h = {list: [e0 .. ek], n: k}; h.list[0] = "first"; name = h.list.length + h.n; h dropped
  void arrays(BytecodeAssembler& code, const std::string& name, Script* script) {
    const int count = 1 + static_cast<int>(below(40));
    const std::string holder = name + "h";
    code.pushString(holder.c_str()).pushString("list");
    // kInitArray takes the first element from the top of the stack, so the elements are pushed
    // last to first. The index modulo 3 mixes numbers, strings and small objects.
    for (int i = count - 1; i >= 0; --i) {
      if (i % 3 == 0) {
        code.pushNumber(i * 0.25);
      } else if (i % 3 == 1) {
        code.pushString(("e" + std::to_string(i)).c_str());
      } else {
        code.push({Item::string("k"), Item::integer(i), Item::integer(1)}).op(Op::kInitObject);
      }
    }
    // The new array becomes the value of the "list" name pushed before the elements, and "n" with
    // its count is the second pair.
    code.pushInteger(count).op(Op::kInitArray).pushString("n").pushInteger(count).pushInteger(2).op(Op::kInitObject);
    code.op(Op::kSetVariable);
    code.pushString(holder.c_str()).op(Op::kGetVariable).pushString("list").op(Op::kGetMember);
    // Replaces an element that exists, since count is at least 1, so the length stays the same.
    code.pushInteger(0).pushString("first").op(Op::kSetMember);
    code.pushString(name.c_str());
    code.pushString(holder.c_str()).op(Op::kGetVariable).pushString("list").op(Op::kGetMember);
    code.pushString("length").op(Op::kGetMember);
    code.pushString(holder.c_str()).op(Op::kGetVariable).pushString("n").op(Op::kGetMember).op(Op::kAdd2);
    code.op(Op::kSetVariable);
    code.pushString(holder.c_str()).push({Item::undefined()}).op(Op::kSetVariable);
    // The length and n both equal count, so 7 elements give 14.
    script->expectations.push_back({name, 2.0 * count});
  }

  // function f(n) { return n < 2 ? n : f(n - 1) + f(n - 2) } name = f(k),
  // with the parameter by name or in a register.
  void recursion(BytecodeAssembler& code, const std::string& name, Script* script) {
    // From 2 to 12: the first call always recurses, and the doubly recursive calls stay few.
    const int n = 2 + static_cast<int>(below(11));
    const bool registers = below(2) == 0;
    const std::string function = name + "f";
    // The function body has an assembler of its own, and its label must be created and bound
    // there, not in code.
    BytecodeAssembler body;
    const Label recurse = body.newLabel();
    auto pushArgument = [&]() {
      if (registers) {
        body.pushRegister(1);
      } else {
        body.pushString("n").op(Op::kGetVariable);
      }
    };
    pushArgument();
    // The branch is taken when n < 2 is false; otherwise n itself is returned.
    body.pushInteger(2).op(Op::kLess2).op(Op::kNot).branchIfTrue(recurse);
    pushArgument();
    body.op(Op::kReturn).bind(recurse);
    pushArgument();
    // A call takes its arguments, then their count, then the function's name on top.
    body.pushInteger(1).op(Op::kSubtract).push({Item::integer(1), Item::string(function.c_str())});
    body.op(Op::kCallFunction);
    pushArgument();
    body.pushInteger(2).op(Op::kSubtract).push({Item::integer(1), Item::string(function.c_str())});
    body.op(Op::kCallFunction).op(Op::kAdd2).op(Op::kReturn);
    if (registers) {
      // Puts n in register 1, the one pushArgument reads in this form.
      code.defineFunction2(function.c_str(), 2, 0, {{1, "n"}}, body);
    } else {
      code.defineFunction(function.c_str(), {"n"}, body);
    }
    code.pushString(name.c_str()).callFunction(function.c_str(), {Item::integer(n)}).op(Op::kSetVariable);
    // Deleted only after the outer call, because the function finds itself by name on each
    // recursion.
    code.pushString(function.c_str()).op(Op::kDeleteVariable).op(Op::kPop);
    // Steps through the Fibonacci numbers: for n = 5, a becomes 1, 1, 2, 3 and 5.
    double a = 0;
    double b = 1;
    for (int i = 0; i < n; ++i) {
      const double c = a + b;
      a = b;
      b = c;
    }
    script->expectations.push_back({name, a});
  }

  // o = {base: k}; o.m = function (x) { return this.base + x + ("ab" + x).length };
  // name = o.m(1) + o.m(2) + ...; o dropped
  void method(BytecodeAssembler& code, const std::string& name, Script* script) {
    const int base = static_cast<int>(below(100));
    const int calls = 1 + static_cast<int>(below(30));
    const std::string object = name + "o";
    BytecodeAssembler body;
    body.pushString("this").op(Op::kGetVariable).pushString("base").op(Op::kGetMember);
    body.pushString("x").op(Op::kGetVariable).op(Op::kAdd2);
    body.pushString("ab").pushString("x").op(Op::kGetVariable).op(Op::kAdd2).pushString("length").op(Op::kGetMember);
    body.op(Op::kAdd2).op(Op::kReturn);
    code.pushString(object.c_str()).push({Item::string("base"), Item::integer(base), Item::integer(1)});
    code.op(Op::kInitObject).op(Op::kSetVariable);
    code.pushString(object.c_str()).op(Op::kGetVariable).pushString("m");
    // Without a name the function is left on the stack as a value, which kSetMember stores as "m".
    code.defineFunction("", {"x"}, body).op(Op::kSetMember);
    code.pushString(name.c_str()).pushInteger(0).op(Op::kSetVariable);
    double expected = 0;
    // The calls are written out one after another instead of looping, so each carries its argument
    // as a literal.
    for (int i = 1; i <= calls; ++i) {
      code.pushString(name.c_str()).pushString(name.c_str()).op(Op::kGetVariable);
      code.push({Item::integer(i), Item::integer(1)}).pushString(object.c_str()).op(Op::kGetVariable);
      code.pushString("m").op(Op::kCallMethod).op(Op::kAdd2).op(Op::kSetVariable);
      // The 2 is the length of "ab". With base 10, two calls give (10 + 1 + 3) + (10 + 2 + 3) =
      // 29.
      expected += base + i + static_cast<double>(2 + std::to_string(i).size());
    }
    code.pushString(object.c_str()).op(Op::kDeleteVariable).op(Op::kPop);
    script->expectations.push_back({name, expected});
  }

  // function t(k) { throw {code: k, text: "e" + k} }
  // try { t(k); name = -1 } catch (e) { name = e.code + e.text.length }
  void caughtThrow(BytecodeAssembler& code, const std::string& name, Script* script) {
    const int k = static_cast<int>(below(1000));
    const std::string thrower = name + "t";
    BytecodeAssembler body;
    body.pushString("code").pushString("k").op(Op::kGetVariable);
    body.pushString("text").pushString("e").pushString("k").op(Op::kGetVariable).op(Op::kAdd2);
    body.pushInteger(2).op(Op::kInitObject).op(Op::kThrow);
    code.defineFunction(thrower.c_str(), {"k"}, body);
    const Label tryEnd = code.newLabel();
    const Label catchEnd = code.newLabel();
    // There is no finally part, so -1 takes the place of its label.
    code.tryBlock(0x01, tryEnd, catchEnd, -1, "e");
    code.callFunction(thrower.c_str(), {Item::integer(k)}).op(Op::kPop);
    // Reached only if the throw was lost. The expected value is at least 2, so -1 cannot pass for
    // it.
    code.pushString(name.c_str()).pushInteger(-1).op(Op::kSetVariable);
    // Carries a try that ended normally past the catch code.
    code.jump(catchEnd);
    code.bind(tryEnd);
    code.pushString(name.c_str()).pushString("e").op(Op::kGetVariable).pushString("code").op(Op::kGetMember);
    code.pushString("e").op(Op::kGetVariable).pushString("text").op(Op::kGetMember);
    code.pushString("length").op(Op::kGetMember).op(Op::kAdd2).op(Op::kSetVariable);
    code.bind(catchEnd);
    code.pushString(thrower.c_str()).op(Op::kDeleteVariable).op(Op::kPop);
    // The text is "e" and the digits of k: k = 42 gives 42 + 1 + 2 = 45.
    script->expectations.push_back({name, k + 1.0 + static_cast<double>(std::to_string(k).size())});
  }

  // try { for (...) { a = [r0, "s" + r0]; } throw "x" } catch (e) { name = 1 } finally { name = name + 2 }
  void finallyBlock(BytecodeAssembler& code, const std::string& name, Script* script) {
    const int count = 1 + static_cast<int>(below(100));
    const std::string array = name + "a";
    const Label tryEnd = code.newLabel();
    const Label catchEnd = code.newLabel();
    const Label finallyEnd = code.newLabel();
    code.tryBlock(0x03, tryEnd, catchEnd, finallyEnd, "e");
    loop(code, count, [&]() {
      // r0 is pushed last and so becomes element 0, ahead of the string.
      code.pushString(array.c_str()).pushString("s").pushRegister(0).op(Op::kAdd2).pushRegister(0);
      code.pushInteger(2).op(Op::kInitArray).op(Op::kSetVariable);
    });
    // The try part can only end by this throw, so no jump over the catch code is needed.
    code.pushString("x").op(Op::kThrow);
    code.bind(tryEnd);
    code.pushString(name.c_str()).pushInteger(1).op(Op::kSetVariable);
    code.bind(catchEnd);
    // The catch sets 1 and this adds 2. Any other path shows: a skipped finally leaves 1, and one
    // run twice gives 5.
    code.pushString(name.c_str()).pushString(name.c_str()).op(Op::kGetVariable).pushInteger(2).op(Op::kAdd2);
    code.op(Op::kSetVariable);
    code.bind(finallyEnd);
    // Stands after the finally part, so the last array is dropped once the whole statement is
    // over.
    code.pushString(array.c_str()).op(Op::kDeleteVariable).op(Op::kPop);
    script->expectations.push_back({name, 3});
  }

  // The generator's entire state: a copy of the generator goes on to produce the same programs.
  uint64_t m_random;
};

}  // namespace generated_scripts
