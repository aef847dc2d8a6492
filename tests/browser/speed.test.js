// speed.test.js: how often the front view is redrawn while a mouse drags
// 200 moves across it in toolhost studio, in Debian's chromium, headless,
// and how long a wheel tick takes to show in the view. The moves come at a
// mouse's 125 a second, over the page's live socket. A measurement, not a
// check: it prints the figures and saves them to build/browser/updates.json
// (KELZU_BROWSER_OUT), the machine's load beside them, and fails only when
// the drag is not recorded whole.
//
//   TOOLHOST            the toolhost program (default build/ci/host/toolhost/toolhost)
//   KELZU_BROWSER_OUT   where updates.json goes (default build/browser)
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { out, startStudio, launchChromium } = require('./harness');

let studio, context, page;
let answers = 0; // the studio's messages on the live socket

before(async () => {
  fs.mkdirSync(out, { recursive: true });
  const started = startStudio(['--tool', 'pellwyn']);
  studio = started.child;
  const address = await started.address;
  context = await launchChromium('studio');
  page = await context.newPage();
  page.on('pageerror', (e) => { throw e; });
  page.on('websocket', (ws) => ws.on('framereceived', () => { answers += 1; }));
  await page.goto(address);
  await page.waitForSelector('#panel .control');
  await page.waitForFunction(() => document.body.dataset.busy === '0');
});

after(async () => {
  if (context) await context.close();
  if (studio && studio.exitCode === null) studio.kill('SIGINT');
});

test('view updates per second during a 200-move drag in the front view, and a wheel tick\'s time to show', { timeout: 120000 }, async () => {
  await page.selectOption('.control.choice[data-label="Origin"] select', { label: 'Custom' });
  await page.waitForFunction(() => document.body.dataset.busy === '0');
  const box = await page.locator('#view-0').boundingBox();
  const at = (x, y) => [box.x + x, box.y + y]; // a screen pixel is a window pixel

  // Every task that changes the front view is one update the person sees.
  await page.evaluate(() => {
    window.frontUpdates = 0;
    new MutationObserver(() => { window.frontUpdates += 1; })
      .observe(document.getElementById('view-0'), { childList: true, subtree: true, attributes: true });
    // The frames the browser makes meanwhile: the most updates it could show.
    window.frames = 0;
    const count = () => { window.frames += 1; if (window.frames < 1e6) requestAnimationFrame(count); };
    requestAnimationFrame(count);
  });
  answers = 0;

  // The moves come as a mouse reports them, 125 a second, whether or not
  // the page has handled the one before (as playwright's own mouse.move
  // would wait for): the page must keep up or coalesce.
  const moves = 200, hertz = 125;
  const input = await context.newCDPSession(page);
  const mouse = (type, [x, y]) => input.send('Input.dispatchMouseEvent',
    { type, x, y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1 });
  const [x0, y0] = at(200, 150);
  await page.mouse.move(x0, y0);
  await mouse('mousePressed', [x0, y0]);
  const start = Date.now();
  const sent = [];
  for (let i = 1; i <= moves; ++i) {
    sent.push(mouse('mouseMoved', at(200 + i, 150 - i / 4)));
    const due = start + i * 1000 / hertz;
    if (due > Date.now()) await new Promise((resolve) => setTimeout(resolve, due - Date.now()));
  }
  await Promise.all(sent);
  const movedMs = Date.now() - start;
  await page.waitForFunction(() => document.body.dataset.busy === '0');
  const seconds = (Date.now() - start) / 1000;
  const [updates, frames] = await page.evaluate(() => [window.frontUpdates, window.frames]);
  await mouse('mouseReleased', at(200 + moves, 150 - moves / 4));
  await page.waitForFunction(() => document.body.dataset.busy === '0');

  // A wheel tick over the front view, from the moment the page gets it to
  // the start of the frame that shows the view zoomed: each tick once the
  // one before is shown.
  await page.evaluate(() => {
    window.wheelMs = [];
    const view = document.getElementById('view-0');
    let since = null;
    view.addEventListener('wheel', (event) => { since = event.timeStamp; }, { capture: true });
    new MutationObserver(() => {
      if (since === null) return;
      const from = since;
      since = null;
      requestAnimationFrame(() => window.wheelMs.push(performance.now() - from));
    }).observe(view, { childList: true, subtree: true, attributes: true });
  });
  const ticks = 20;
  const [cx, cy] = at(320, 240);
  for (let i = 1; i <= ticks; ++i) {
    await input.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x: cx, y: cy, deltaX: 0, deltaY: i % 2 ? -100 : 100 });
    await page.waitForFunction((n) => window.wheelMs.length >= n, i);
  }
  const wheelMs = (await page.evaluate(() => window.wheelMs)).sort((a, b) => a - b);
  await page.waitForFunction(() => document.body.dataset.busy === '0' && document.body.dataset.framing === 'settled');

  const figures = {
    moves, inputHertz: hertz, movesSentInMs: movedMs, answers, viewUpdates: updates, seconds,
    updatesPerSecond: Math.round(updates / seconds * 10) / 10,
    framesPerSecond: Math.round(frames / seconds * 10) / 10,
    wheelTicks: ticks,
    wheelToRedrawMs: { median: Math.round(wheelMs[ticks >> 1] * 10) / 10, max: Math.round(wheelMs[ticks - 1] * 10) / 10 },
    loadAverage: os.loadavg()[0],
  };
  console.log('studio drag: ' + JSON.stringify(figures));
  fs.writeFileSync(path.join(out, 'updates.json'), JSON.stringify(figures, null, 2) + '\n');

  const steps = await page.evaluate(() => document.body.dataset.steps);
  const last = await page.evaluate(() => document.querySelector('#steps li:last-child').textContent);
  assert.match(last, /^drag in front view by \d+, -?\d+ px from 200, 150$/, 'the drag ends where the mouse let go (' + steps + ' steps)');
});
