// harness.js: what every browser test of the studio starts from: the
// toolhost program, where pictures and files go, a studio started on
// arguments of its own, and Debian's chromium with a fresh profile.
//
//   TOOLHOST            the toolhost program (default build/ci/host/toolhost/toolhost)
//   KELZU_BROWSER_OUT   where screenshots and files go (default build/browser)
'use strict';

const { before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '../..');
const toolhost = path.resolve(root, process.env.TOOLHOST || 'build/ci/host/toolhost/toolhost');
const out = path.resolve(root, process.env.KELZU_BROWSER_OUT || 'build/browser');

// Chromium as root, with no network but the loopback: no sandbox, and none
// of its own connections to the outside.
const chromiumArgs = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// `toolhost studio --no-open ARGS`: the child, the address it prints (with
// its token), and how it ends.
function startStudio(args) {
  const child = spawn(toolhost, ['studio', '--no-open', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stderr.on('data', (d) => process.stderr.write('studio: ' + d));
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const address = new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('toolhost studio printed no address in 20 s')), 20000);
    child.stdout.on('data', (d) => {
      text += d;
      const found = text.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (found) {
        clearTimeout(timer);
        resolve(found[0]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error('toolhost studio ended (' + code + ') before serving: ' + text));
    });
  });
  return { child, address, ended };
}

// Chromium on a fresh profile, 1300 x 1000 unless `options` say otherwise.
function launchChromium(name, options = {}) {
  return chromium.launchPersistentContext(fs.mkdtempSync(path.join(os.tmpdir(), name + '-chromium-')), {
    executablePath: '/usr/bin/chromium',
    args: chromiumArgs,
    viewport: { width: 1300, height: 1000 },
    ...options,
  });
}

// Chromium for the tests of one file: launched before the first, closed
// after the last. Gives a function that gives its context.
function chromiumForTests(name, options = {}) {
  let context;
  before(async () => {
    fs.mkdirSync(out, { recursive: true });
    context = await launchChromium(name, options);
  });
  after(async () => {
    if (context) await context.close();
  });
  return () => context;
}

// Every framing shown has been sent and every step answered.
async function settled(page) {
  await page.waitForFunction(() => document.body.dataset.framing === 'settled' && document.body.dataset.busy === '0');
}

// A studio on `args` in a page of its own in `context`, its items drawn and
// settled; `work(page)` runs, the page must have thrown no error, and the
// page and the studio end.
async function withStudio(context, args, work) {
  const started = startStudio(args);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  try {
    await page.goto(await started.address);
    await page.waitForSelector('#views svg .item');
    await settled(page);
    await work(page);
    assert.deepEqual(errors, [], 'no errors in the page');
  } finally {
    await page.close();
    started.child.kill('SIGINT');
  }
}

// The steps a `--record` file holds while its studio runs: those of its
// scenario's list, then those added after the scenario, a line each.
function recordedSteps(file) {
  const text = fs.readFileSync(file, 'utf8');
  const end = text.indexOf('\n}\n') + 3;
  const added = text.slice(end).split('\n').filter((line) => line.trim() !== '');
  return JSON.parse(text.slice(0, end)).steps.concat(added.map((line) => JSON.parse(line)));
}

// A window pixel of viewport `index` as a point on the page: the window is
// the size the view is drawn at, a screen pixel to a window pixel.
async function viewPoint(page, index, x, y) {
  const box = await page.locator('#view-' + index).boundingBox();
  return [box.x + x, box.y + y];
}

module.exports = {
  root, toolhost, out, startStudio, launchChromium, chromiumForTests, settled, withStudio, recordedSteps, viewPoint,
};
