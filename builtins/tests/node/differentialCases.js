// Generates the built-in class cases where the engine's classes follow
// ECMAScript, with node's results: one case a line, fields separated by
// tabs. Strings are written with a leading '=' so that an empty one shows.
// Usage: node differentialCases.js [seed]
'use strict';

let state = Number(process.argv[2] || 20261227) >>> 0;
// mulberry32: small, seedable and the same on every machine.
function random() {
  state = (state + 0x6D2B79F5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const integer = (low, high) => low + Math.floor(random() * (high - low + 1));
const pick = (list) => list[integer(0, list.length - 1)];
const text = (value) => '=' + value;
const out = [];
const emit = (...fields) => out.push(fields.map(String).join('\t'));
const word = (alphabet, maximum) => {
  let s = '';
  for (let n = integer(0, maximum); n > 0; --n) s += pick(alphabet);
  return s;
};
const distinctIntegers = (count, low, high) => {
  const seen = new Set();
  while (seen.size < count) seen.add(integer(low, high));
  return [...seen];
};

// ---- Number texts ----
for (let n = 0; n < 300; ++n) {
  let x;
  switch (n % 4) {
    case 0: x = integer(-2147483648, 2147483647); break;
    case 1: x = integer(-999999999, 999999999) * 1000000 + integer(0, 999999); break;
    case 2: x = integer(1, 999999999) / Math.pow(10, integer(1, 9)); break;
    default: x = -integer(1, 99999) / Math.pow(10, integer(1, 5)); break;
  }
  if (Math.abs(x) < 1e-5 && x !== 0) continue;
  emit('numtext', x, String(x));
}
for (let n = 0; n < 200; ++n) {
  const x = integer(-2147483647, 2147483647);
  const radix = integer(2, 36);
  emit('radix', x, radix, x.toString(radix));
}

// ---- Math on random arguments ----
const mathCases = [
  ['sin', () => [random() * 20 - 10]], ['cos', () => [random() * 20 - 10]], ['tan', () => [random() * 3 - 1.5]],
  ['atan', () => [random() * 200 - 100]], ['atan2', () => [random() * 20 - 10, random() * 20 - 10]],
  ['exp', () => [random() * 40 - 20]], ['log', () => [random() * 1e6 + 1e-3]], ['sqrt', () => [random() * 1e6]],
  ['asin', () => [random() * 2 - 1]], ['acos', () => [random() * 2 - 1]],
  ['pow', () => [random() * 10 + 0.01, random() * 10 - 5]], ['pow', () => [integer(-9, 9), integer(-6, 6)]],
  ['abs', () => [random() * 2e6 - 1e6]], ['floor', () => [random() * 2e6 - 1e6]], ['ceil', () => [random() * 2e6 - 1e6]],
  ['round', () => [random() * 2e6 - 1e6]], ['min', () => [random() * 10 - 5, random() * 10 - 5]],
  ['max', () => [random() * 10 - 5, random() * 10 - 5]],
];
for (let n = 0; n < 40; ++n) {
  for (const [name, make] of mathCases) {
    const args = make();
    emit('math', name, args.length, ...args, String(Math[name](...args)));
  }
}

// ---- String methods ----
const alphabet = ['a', 'b', 'A', 'B', ',', '-', 'c'];
for (let n = 0; n < 600; ++n) {
  const s = word(alphabet, 12);
  const length = s.length;
  switch (n % 11) {
    case 0: {
      const needle = word(['a', 'b', ','], 2) || 'a';
      const start = integer(0, length);
      emit('str', 'indexOf', text(s), 2, text(needle), start, s.indexOf(needle, start));
      break;
    }
    case 1: {
      const needle = word(['a', 'b', ','], 2) || 'b';
      if (random() < 0.3) {
        emit('str', 'lastIndexOf', text(s), 1, text(needle), s.lastIndexOf(needle));
      } else {
        const start = integer(0, length + 2);
        emit('str', 'lastIndexOf', text(s), 2, text(needle), start, s.lastIndexOf(needle, start));
      }
      break;
    }
    case 2: {
      const start = integer(-length - 2, length + 2);
      const end = integer(-length - 2, length + 2);
      emit('str', 'slice', text(s), 2, start, end, text(s.slice(start, end)));
      break;
    }
    case 3: {
      if (length === 0) break;
      const start = integer(0, length - 1);
      const end = integer(-2, length + 2);
      emit('str', 'substring', text(s), 2, start, end, text(s.substring(start, end)));
      break;
    }
    case 4: {
      const start = integer(-length - 2, length + 2);
      const count = integer(0, length + 2);
      emit('str', 'substr', text(s), 2, start, count, text(s.substr(start, count)));
      break;
    }
    case 5: {
      const index = integer(-2, length + 2);
      emit('str', 'charAt', text(s), 1, index, text(s.charAt(index)));
      break;
    }
    case 6: {
      if (length === 0) break;
      const index = integer(0, length - 1);
      emit('str', 'charCodeAt', text(s), 1, index, s.charCodeAt(index));
      break;
    }
    case 7: {
      const separator = pick([',', '-', 'ab', 'a', '']);
      if (random() < 0.4) {
        const limit = integer(1, 5);
        emit('str', 'split', text(s), 2, text(separator), limit, text(s.split(separator, limit).join('|')));
      } else {
        emit('str', 'split', text(s), 1, text(separator), text(s.split(separator).join('|')));
      }
      break;
    }
    case 8: emit('str', 'toUpperCase', text(s), 0, text(s.toUpperCase())); break;
    case 9: emit('str', 'toLowerCase', text(s), 0, text(s.toLowerCase())); break;
    default: {
      const a = word(alphabet, 3);
      const b = word(alphabet, 3);
      emit('str', 'concat', text(s), 2, text(a), text(b), text(s.concat(a, b)));
      break;
    }
  }
}

// ---- Array methods: elements are small integers ----
for (let n = 0; n < 400; ++n) {
  const array = [];
  for (let count = integer(0, 8); count > 0; --count) array.push(integer(0, 99));
  const length = array.length;
  const list = (values) => '=' + values.join(',');
  const copy = array.slice();
  switch (n % 6) {
    case 0: {
      const start = integer(-length - 2, length + 2);
      const end = integer(-length - 2, length + 2);
      emit('arr', 'slice', list(array), 2, start, end, list(copy.slice(start, end)), list(copy));
      break;
    }
    case 1: {
      const start = integer(-length - 2, length + 2);
      if (random() < 0.3) {
        const removed = copy.splice(start);
        emit('arr', 'splice', list(array), 1, start, list(removed), list(copy));
      } else {
        const count = integer(0, length + 2);
        const inserted = [];
        for (let k = integer(0, 3); k > 0; --k) inserted.push(integer(100, 199));
        const removed = copy.splice(start, count, ...inserted);
        emit('arr', 'splice', list(array), 2 + inserted.length, start, count, ...inserted, list(removed), list(copy));
      }
      break;
    }
    case 2: {
      const separator = pick([',', '-', '', 'ab']);
      emit('arr', 'join', list(array), 1, text(separator), text(copy.join(separator)), list(copy));
      break;
    }
    case 3: emit('arr', 'reverse', list(array), 0, list(copy.reverse()), list(copy)); break;
    case 4: {
      const value = integer(100, 199);
      const which = pick(['push', 'unshift']);
      const result = copy[which](value);
      emit('arr', which, list(array), 1, value, result, list(copy));
      break;
    }
    default: {
      if (length === 0) break;
      const which = pick(['pop', 'shift']);
      const result = copy[which]();
      emit('arr', which, list(array), 0, result, list(copy));
      break;
    }
  }
}

// ---- Sorts: distinct keys, so that a stable and an unstable sort agree ----
const numberText = (values) => '=' + values.join(',');
for (let n = 0; n < 300; ++n) {
  const count = integer(0, 40);
  switch (n % 6) {
    case 0: {
      const values = distinctIntegers(count, -500, 500);
      emit('sort', 0, numberText(values), numberText(values.slice().sort()));
      break;
    }
    case 1: {
      const values = distinctIntegers(count, -5000, 5000).map((v) => v / 8);
      emit('sort', 16, numberText(values), numberText(values.slice().sort((a, b) => a - b)));
      break;
    }
    case 2: {
      const values = distinctIntegers(count, -5000, 5000);
      emit('sort', 18, numberText(values), numberText(values.slice().sort((a, b) => b - a)));
      break;
    }
    case 3: {
      const values = distinctIntegers(count, 0, 999);
      const order = values.map((v, i) => i).sort((a, b) => values[a] - values[b]);
      emit('sort', 24, numberText(values), numberText(order));
      break;
    }
    case 4: {
      const values = [];
      for (let k = 0; k < count; ++k) values.push(integer(0, 60));
      const unique = new Set(values).size === values.length;
      const sorted = values.slice().sort((a, b) => a - b);
      emit('sort', 20, numberText(values), unique ? numberText(sorted) : 'unique-failure');
      break;
    }
    default: {
      // Case-insensitive on words whose upper-case forms differ.
      const seen = new Set();
      const words = [];
      while (words.length < Math.min(count, 20)) {
        const w = word(['a', 'b', 'A', 'B', 'c'], 4);
        if (w === '' || seen.has(w.toUpperCase())) continue;
        seen.add(w.toUpperCase());
        words.push(w);
      }
      const sorted = words.slice().sort((a, b) => (a.toUpperCase() < b.toUpperCase() ? -1 : 1));
      emit('sortwords', 1, '=' + words.join(','), '=' + sorted.join(','));
      break;
    }
  }
}

process.stdout.write(out.join('\n') + '\n');
