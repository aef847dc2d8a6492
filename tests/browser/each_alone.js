// each_alone.js: runs every browser test by itself, one node process each,
// so a test that passes only after the tests before it has left their state
// behind fails here. Prints one line a test and exits 1 if any failed.
//
//   node tests/browser/each_alone.js [FILE.test.js...]   (all of tests/browser when none)
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

// The names of a file's top-level tests: test('NAME', ...), quotes escaped
// with a backslash.
function testNames(file) {
  const source = fs.readFileSync(file, 'utf8');
  return [...source.matchAll(/^test\('((?:[^'\\]|\\.)*)'/gm)].map((m) => m[1].replace(/\\(.)/g, '$1'));
}

const exactly = (name) => '^' + name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$';

const files = process.argv.length > 2
  ? process.argv.slice(2)
  : fs.readdirSync(__dirname).filter((f) => f.endsWith('.test.js')).sort().map((f) => path.join(__dirname, f));

let failed = 0, passed = 0;
for (const file of files) {
  for (const name of testNames(file)) {
    const run = spawnSync(process.execPath, ['--test', '--test-name-pattern=' + exactly(name), file],
      { encoding: 'utf8', timeout: 180000 });
    // Exactly one test ran, and it passed.
    const ok = run.status === 0 && /^# pass 1$/m.test(run.stdout) && /^# fail 0$/m.test(run.stdout);
    console.log((ok ? 'ok     ' : 'FAILED ') + path.basename(file) + ': ' + name);
    if (ok) {
      ++passed;
    } else {
      ++failed;
      process.stdout.write(run.stdout + (run.stderr || '') + (run.error ? String(run.error) + '\n' : ''));
    }
  }
}
console.log(passed + ' passed, ' + failed + ' failed');
process.exit(failed === 0 ? 0 : 1);
