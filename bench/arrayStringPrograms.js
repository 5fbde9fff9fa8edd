// The array and string programs of bench/ArrayStringBench.cpp, run by node
// on the same data: prints one line per program with the milliseconds of
// one run (the median of the runs) and the check values the C++ side compares with its own.
// Usage: node arrayStringPrograms.js count runs
'use strict';

const count = Number(process.argv[2] || 100000);
const runs = Number(process.argv[3] || 10);

let state = 20261227;
// mulberry32, as in the C++ bench, so both sides sort the same data.
function next() {
  state = (state + 0x6D2B79F5) >>> 0;
  let t = state;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return (t ^ (t >>> 14)) >>> 0;
}
const numbers = [];
for (let i = 0; i < count; ++i) numbers.push(next() % 1000000000);
const words = [];
for (let i = 0; i < count; ++i) {
  let word = '';
  for (let k = 0; k < 8; ++k) word += String.fromCharCode(97 + (next() % 26));
  words.push(word);
}
const text = words.join(',');

// The values at five fixed positions, as the C++ side reads them.
const probe = (array) => [0, 1, 2, 3, 4].map((k) => String(array[Math.floor((array.length - 1) * k / 4)])).join(',');

// The median of the runs' times, as the C++ side reports the median of
// its repetitions.
function time(name, program) {
  let check = '';
  const times = [];
  for (let r = 0; r < runs; ++r) {
    const start = process.hrtime.bigint();
    check = program();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  const middle = times.length >> 1;
  const milliseconds = times.length % 2 === 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
  console.log(`${name}\t${milliseconds}\t${check}`);
}

time('sortNumbers', () => probe(numbers.slice().sort((a, b) => a - b)));
time('sortNumbersAsText', () => probe(numbers.slice().sort()));
time('sortStrings', () => probe(words.slice().sort()));
time('split', () => String(text.split(',').length));
time('join', () => String(words.join(';').length));
