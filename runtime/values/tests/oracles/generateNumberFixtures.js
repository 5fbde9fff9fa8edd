// Generates the number fixtures of NumberOracleTest from JavaScript's own
// conversions. Run once with node (v20) from any directory:
//   node runtime/values/tests/oracles/generateNumberFixtures.js
// It rewrites the files in runtime/values/tests/fixtures/. The inputs come from a
// fixed seed, so the output changes only when this script does.
'use strict';
const fs = require('fs');
const path = require('path');

const fixtureDirectory = path.join(__dirname, '..', 'fixtures');

// xorshift128+ over BigInt: deterministic 64-bit words.
let s0 = 0x9E3779B97F4A7C15n, s1 = 0xD1B54A32D192ED03n;
const mask64 = (1n << 64n) - 1n;
function nextWord() {
  let x = s0; const y = s1;
  s0 = y;
  x ^= (x << 23n) & mask64;
  s1 = x ^ y ^ (x >> 17n) ^ (y >> 26n);
  return (s1 + y) & mask64;
}
function randomBelow(n) { return Number(nextWord() % BigInt(n)); }
function randomUnit() { return Number(nextWord() >> 11n) / 2 ** 53; }
function pick(list) { return list[randomBelow(list.length)]; }

const view = new DataView(new ArrayBuffer(8));
function bitsOf(x) { view.setFloat64(0, x); return view.getBigUint64(0).toString(16).padStart(16, '0'); }
function fromBits(word) { view.setBigUint64(0, word); return view.getFloat64(0); }
function nextUp(x) { view.setFloat64(0, x); let b = view.getBigUint64(0); b = x >= 0 ? b + 1n : b - 1n; return fromBits(b); }
function nextDown(x) { return -nextUp(-x); }
function write(name, header, lines) {
  fs.writeFileSync(path.join(fixtureDirectory, name), header.map((l) => '# ' + l + '\n').join('') + lines.join('\n') + '\n');
}

// ---- Number to text ----
// The engine's layout: integral int32 values (other than -2^31) as integers;
// otherwise 15 significant digits, written without an exponent for decimal
// exponents from -5 to 14 and as d.ddde+x otherwise (trailing zeros dropped).
function engineNumberText(x) {
  if (Number.isNaN(x)) return 'NaN';
  if (x === Infinity) return 'Infinity';
  if (x === -Infinity) return '-Infinity';
  if (Number.isInteger(x) && x > -2147483648 && x <= 2147483647) return String(x === 0 ? 0 : x);
  const sign = x < 0 ? '-' : '';
  const magnitude = Math.abs(x);
  const exponentBeforeRounding = Number(magnitude.toExponential(25).split('e')[1]);
  if (exponentBeforeRounding >= -5 && exponentBeforeRounding <= 14) {
    return sign + String(Number(magnitude.toPrecision(15)));
  }
  const [mantissa, exponent] = magnitude.toExponential(14).split('e');
  const digits = mantissa.includes('.') ? mantissa.replace(/0+$/, '').replace(/\.$/, '') : mantissa;
  return sign + digits + 'e' + exponent;
}
// Whether the digits after the fifteenth lie within 1/1000 of a unit of the
// 15th digit from the rounding boundary, where extended-precision digit
// generation may round the other way.
function nearRoundingBoundary(x) {
  if (Number.isInteger(x) && Math.abs(x) < 2 ** 31) return false;
  const digits = Math.abs(x).toExponential(40).split('e')[0].replace('.', '');
  const tail = digits.slice(15, 18);
  return tail === '499' || tail === '500';
}

function formatInputs() {
  const inputs = [];
  for (let i = 0; i < 700; ++i) {  // any finite double
    const x = fromBits(nextWord());
    if (Number.isFinite(x)) inputs.push(x);
  }
  for (let i = 0; i < 400; ++i) {  // short decimals of every scale
    const digits = 1 + randomBelow(16);
    const mantissa = String(1 + randomBelow(10 ** Math.min(digits, 15)));
    inputs.push(Number((randomBelow(2) ? '-' : '') + mantissa + 'e' + (randomBelow(60) - 40)));
  }
  for (let i = 0; i < 200; ++i) {  // around the layout thresholds
    inputs.push(pick([1e-7, 1e-6, 1e-5, 1e-4, 1e13, 1e14, 1e15, 1e16]) * (0.5 + randomUnit() * 10));
  }
  for (let i = 0; i < 200; ++i) {  // integers in and beyond the int32 range
    const scale = pick([2 ** 8, 2 ** 31, 2 ** 32, 2 ** 40, 2 ** 53, 2 ** 70]);
    inputs.push(Math.trunc((randomUnit() * 2 - 1) * scale));
  }
  for (let i = 0; i < 100; ++i) inputs.push(Math.trunc((randomUnit() * 2 - 1) * 2 ** 31) + 0.5);
  for (let e = -330; e <= 308; e += 3) {  // powers of ten and their neighbours
    const x = Number('1e' + e);
    if (x !== 0) inputs.push(x, nextUp(x), nextDown(x));
  }
  inputs.push(-2147483648, 2147483647, -2147483647, 2147483648, -2147483648.5, 2147483647.5, 5e-324, -5e-324,
              1.7976931348623157e308, 0.1 + 0.2, 2 / 3, 1 / 3, 9.9999999999999999e22, 9.999999999999999e-6,
              0.9999999999999999, 99999.99999999999, 999999999999999.9, 0.000009999999999999999);
  return inputs;
}

write('number-format.txt',
      ['double bits (hex)	expected text	1 when the 16th digit sits on the rounding boundary'],
      formatInputs().map((x) => `${bitsOf(x)}\t${engineNumberText(x)}\t${nearRoundingBoundary(x) ? 1 : 0}`));

// ---- Text to number ----
function digitRun(count) { let s = ''; for (let i = 0; i < count; ++i) s += String(randomBelow(10)); return s; }
function parseInputs() {
  const texts = [];
  for (let i = 0; i < 900; ++i) {
    let text = pick(['', '', '', ' ', '\t ', '\r\n ']) + pick(['', '', '-', '+']);
    const significant = 1 + randomBelow(17);
    const integerCount = randomBelow(significant + 1);
    text += digitRun(integerCount);
    const fractionCount = significant - integerCount;
    if (fractionCount > 0 || randomBelow(4) === 0) text += '.' + digitRun(fractionCount);
    if (integerCount + fractionCount === 0) text += '0';
    if (randomBelow(2)) text += pick(['e', 'E']) + pick(['', '+', '-']) + String(randomBelow(330));
    text += pick(['', '', '', '', 'x', ' ', 'e', 'e+', '.5', 'abc']);
    texts.push(text);
  }
  for (let i = 0; i < 100; ++i) {  // long digit strings
    texts.push(digitRun(1 + randomBelow(5)) + '.' + digitRun(20 + randomBelow(30)) + pick(['', 'e-300', 'e200', 'e-20']));
  }
  texts.push('0e400', '0e-400', '1e309', '1e-400', '4.9406564584124654e-324', '2.4703282292062328e-324',
             '1.7976931348623157e308', '1.7976931348623159e308', '.5', '5.', '-0', '-.0e5', '00000000001', '007');
  return texts;
}
write('number-parse.txt',
      ['text (a JSON string)	expected double bits (hex, as parseFloat)	1 when the whole text is the number'],
      parseInputs().map((text) => {
        const value = parseFloat(text);
        const whole = /^[\t\n\r ]*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text);
        return `${JSON.stringify(text)}\t${bitsOf(value)}\t${whole ? 1 : 0}`;
      }));

// ---- Radix texts ----
const radixDigits = '0123456789abcdefghijklmnopqrstuvwxyz';
function radixLines() {
  const lines = [];
  for (let i = 0; i < 500; ++i) {
    const v = Number(BigInt.asIntN(32, nextWord())) >> randomBelow(32);
    const radix = 2 + randomBelow(35);
    lines.push(`format\t${v}\t${radix}\t${v.toString(radix)}`);
  }
  for (const v of [0, -1, 2147483647, -2147483648, 255]) {
    for (const radix of [2, 8, 10, 16, 36]) lines.push(`format\t${v}\t${radix}\t${v.toString(radix)}`);
  }
  for (let i = 0; i < 500; ++i) {
    const radix = 2 + randomBelow(35);
    const length = 1 + randomBelow(i < 250 ? 8 : 24);
    let text = '';
    let exact = 0n;
    for (let k = 0; k < length; ++k) {
      const digit = randomBelow(radix);
      const c = radixDigits[digit];
      text += randomBelow(3) === 0 ? c.toUpperCase() : c;
      exact = exact * BigInt(radix) + BigInt(digit);
    }
    const negative = randomBelow(3) === 0;
    text = pick(['', '', ' ', '\t']) + (negative ? '-' : pick(['', '+'])) + text;
    const wrapped = BigInt.asIntN(32, negative ? -exact : exact);
    // parseInt agrees with the double accumulation while the value is exact.
    const asDouble = exact < 2n ** 53n ? bitsOf(parseInt(text, radix)) : '-';
    lines.push(`parse\t${JSON.stringify(text)}\t${radix}\t${wrapped}\t${asDouble}`);
  }
  return lines;
}
write('number-radix.txt',
      ['format	int32	radix	toString(radix)',
       'parse	text (a JSON string)	radix	digits wrapped to int32	parseInt bits (hex) or - above 2^53'],
      radixLines());

// ---- int32 conversion and bit operations ----
function int32Lines() {
  const lines = [];
  const special = [0, -0, NaN, Infinity, -Infinity, 2 ** 31, -(2 ** 31), 2 ** 32 + 1, -(2 ** 32) - 1, 2 ** 53, 1e20, -1.5, 0.9];
  const values = special.slice();
  for (let i = 0; i < 300; ++i) values.push(fromBits(nextWord()));
  for (let i = 0; i < 300; ++i) values.push((randomUnit() * 2 - 1) * pick([1e3, 2 ** 31, 2 ** 33, 2 ** 60, 1e300]));
  for (const x of values) lines.push(`int32\t${bitsOf(x)}\t${x | 0}`);
  for (let i = 0; i < 400; ++i) {
    const a = pick(values), b = i % 2 ? pick(values) : randomBelow(40) - 4;
    lines.push(`bits\t${bitsOf(a)}\t${bitsOf(b)}\t${a & b}\t${a | b}\t${a ^ b}\t${a << b}\t${a >> b}`);
  }
  return lines;
}
write('number-int32.txt',
      ['int32	double bits	x | 0',
       'bits	a bits	b bits	a & b	a | b	a ^ b	a << b	a >> b'],
      int32Lines());

// ---- Noise, random sequence and the math functions ----
function integerNoise(x) {
  x = ((x ^ (x << 13)) - (x >> 21)) | 0;
  x = (x + ((Math.imul(x, (Math.imul(Math.imul(x, x), 15731) + 789221) | 0) - 771171059) & 0x7FFFFFFF)) | 0;
  return ((x ^ (x << 13)) - (x >> 21)) | 0;
}
function randomSequence(seed, count) {
  let state = (seed & 0x7FFFFFFF) >>> 0;
  const out = [];
  for (let i = 0; i < count; ++i) {
    const shiftedOut = state & 1;
    state >>>= 1;
    if (shiftedOut) state = (state ^ 0x48000000) >>> 0;
    out.push(integerNoise(Math.imul(state, 71)) & 0x7FFFFFFF);
  }
  return out;
}
function mathLines() {
  const lines = [];
  for (let i = 0; i < 200; ++i) {
    const x = Number(BigInt.asIntN(32, nextWord()));
    lines.push(`noise\t${x}\t${integerNoise(x)}`);
  }
  for (const seed of [1, 2, 12345, 0x7FFFFFFF, 0xFFFFFFFF, 1000000007, 86400000]) {
    lines.push(`random\t${seed >>> 0}\t${randomSequence(seed, 24).join(' ')}`);
  }
  const exact = { floor: Math.floor, ceil: Math.ceil, abs: Math.abs, sqrt: Math.sqrt };
  const close = { sin: Math.sin, cos: Math.cos, tan: Math.tan, atan: Math.atan, exp: Math.exp, log: Math.log,
                  asin: Math.asin, acos: Math.acos };
  const unaryInputs = [0, -0, 0.5, -0.5, 1, -1, Math.PI, NaN, Infinity, -Infinity, 1e-310, 709.7, -745.1, 2.5, -2.5];
  for (let i = 0; i < 60; ++i) unaryInputs.push((randomUnit() * 2 - 1) * pick([1, 10, 100, 1e6]));
  for (const x of unaryInputs) {
    for (const [name, f] of Object.entries(exact)) lines.push(`exact\t${name}\t${bitsOf(x)}\t${bitsOf(f(x))}`);
    for (const [name, f] of Object.entries(close)) lines.push(`close\t${name}\t${bitsOf(x)}\t${bitsOf(f(x))}`);
  }
  const binaryInputs = [[5, 0], [-5, 3], [5, Infinity], [Infinity, 2], [-0, 3], [5.5, -2], [1e300, 3e-300]];
  for (let i = 0; i < 150; ++i) binaryInputs.push([(randomUnit() * 2 - 1) * 1e4, (randomUnit() * 2 - 1) * pick([1, 7, 1e3])]);
  for (const [a, b] of binaryInputs) lines.push(`modulo\t${bitsOf(a)}\t${bitsOf(b)}\t${bitsOf(a % b)}`);
  for (let i = 0; i < 100; ++i) {
    const y = (randomUnit() * 2 - 1) * 100, x = (randomUnit() * 2 - 1) * 100;
    lines.push(`atan2\t${bitsOf(y)}\t${bitsOf(x)}\t${bitsOf(Math.atan2(y, x))}`);
  }
  // The power function's special cases are exact; ordinary powers are close.
  const specials = [NaN, 0, -0, 1, -1, 0.5, -0.5, 2, -2, 3, -3, 1 / 3, Infinity, -Infinity, 2 ** 40 + 1, 2 ** 40, 1e300];
  for (const a of specials) for (const b of specials) lines.push(`powspecial\t${bitsOf(a)}\t${bitsOf(b)}\t${bitsOf(a ** b)}`);
  for (let i = 0; i < 200; ++i) {
    const a = randomUnit() * pick([2, 10, 1000]);
    const b = i % 2 ? randomBelow(60) - 30 : (randomUnit() * 2 - 1) * 40;
    lines.push(`pow\t${bitsOf(a)}\t${bitsOf(b)}\t${bitsOf(a ** b)}`);
  }
  return lines;
}
write('number-math.txt',
      ['noise	x	integerNoise(x)',
       'random	seed	the first outputs from that seed',
       'exact|close	function	argument bits	result bits (close: within a few ulp)',
       'modulo|atan2|powspecial|pow	a bits	b bits	result bits'],
      mathLines());
