// Generates fixtures/conversions.txt: the conversions of primitive values
// where the engine's rules (movie version 7 and later, outside legacy
// frames) agree with JavaScript. Run once with node and commit the output:
//   node runtime/context/tests/oracles/conversions.js > runtime/context/tests/fixtures/conversions.txt
// Each line: an operation, the operand codes and the expected result.
// Operand codes: u undefined, n null, t true, f false, i<int>, d<double>, s<text>.
'use strict';
const operands = ['u', 'n', 't', 'f', 'i0', 'i1', 'i-7', 'i42', 'd0.5', 'd-2.5', 'dNaN', 'dInfinity',
  's', 's0', 's1', 'sabc', 's 12', 's0x1A', 's1.5e3', 's-4'];
function decode(code) {
  switch (code[0]) {
    case 'u': return undefined;
    case 'n': return null;
    case 't': return true;
    case 'f': return false;
    case 'i': case 'd': return Number(code.slice(1));
    default: return code.slice(1);
  }
}
const isNullish = (v) => v === undefined || v === null;
const lines = [];
for (const a of operands) {
  lines.push(`boolean\t${a}\t${Boolean(decode(a)) ? 1 : 0}`);
}
// Equality agrees with JavaScript where no empty or blank-padded text meets
// a number and no hex or octal literal is involved.
const plainForEquality = (code) => !['s', 's 12', 's0x1A'].includes(code);
for (const a of operands) {
  for (const b of operands) {
    if (!plainForEquality(a) || !plainForEquality(b)) continue;
    const x = decode(a), y = decode(b);
    // null and undefined differ from JavaScript against numbers (NaN there).
    if ((isNullish(x) || isNullish(y)) && !(isNullish(x) && isNullish(y))) continue;
    lines.push(`equal\t${a}\t${b}\t${x == y ? 1 : 0}`);
  }
}
process.stdout.write(lines.join('\n') + '\n');
