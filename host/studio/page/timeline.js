// timeline.js: the studio's time bar. It shows the keys of the selected
// items as ticks, a row per channel (a row per item when there would be too
// many), a handle at the scene's current time, play and frame keys, and the
// keys table's "all keys" mode.
//
// The studio sends, with every state, each moving item's place in every
// view sampled frame by frame by the host's own envelopes (a long range
// every so many frames). Dragging the handle and playing only show those
// samples, the nearest one to the time shown: nothing is recorded. Letting
// go of the handle, a frame key or a jump to a key sets the scene's current
// time: a "time" step, recorded, after which the tool keys there.

import { typingIn } from './framing.js';
import { degreesText, drawViews, element, isRotation, mouse, palette, send, state, timeWords } from './studio.js';

const maxRows = 5;
let preview = null;   // the frame the views show instead of the current time, or null
let scrubbing = false;
let playing = null;   // {from (frame), at (ms)} while playing
let keysMode = 'now';
let aimed = null;     // the frame of the last time step sent, while one is on its way

const timeline = () => state && state.timeline;

// Every time step sent has been answered: the handle shows the session's
// time again.
export function timeStepsArrived() { aimed = null; }

// The frame of a time, a whole number where the time is on a frame.
function frameOf(t) {
  const f = t * timeline().fps;
  return Math.abs(f - Math.round(f)) < 1e-6 ? Math.round(f) : f;
}

const lastFrame = (tl) => tl.first + (tl.count - 1) * tl.stride;
// The frame the handle shows: the preview's, else the one a time step on its
// way sets (so that frame keys pressed quickly add up), else the current time's.
function shownFrame() {
  if (preview !== null) return preview;
  if (aimed !== null) return aimed;
  return frameOf(state.time || 0);
}

// The sample nearest a frame.
function sampleIndex(tl, frame) {
  return Math.min(tl.count - 1, Math.max(0, Math.round((frame - tl.first) / tl.stride)));
}

// ---------------------------------------------------------------------------
// The views at the preview time
// ---------------------------------------------------------------------------

// A viewport as the views draw it at the preview frame: each moving item at
// its sample there, without the tool's drawing (the tool is at the current
// time). Without a preview, the viewport as the studio sent it.
export function previewed(view, index) {
  const tl = timeline();
  if (preview === null || !tl) return view;
  const k = sampleIndex(tl, preview);
  const paths = new Map(tl.paths.map((p) => [p.item, p.views[index]]));
  const items = view.items.map((item) => {
    const samples = paths.get(item.name);
    if (!samples) return { ...item, before: item.after, turnBefore: item.turnAfter };
    // A list of one sample: the same at every sample.
    const i = samples.xy.length === 2 ? 0 : 2 * k;
    const at = [samples.xy[i], samples.xy[i + 1]];
    const turn = samples.turn[samples.turn.length === 1 ? 0 : k];
    return { ...item, before: at, after: at, turnBefore: turn, turnAfter: turn };
  });
  return { ...view, items, lines: [] };
}

// Each moving item's path in a view: a faint line through its samples, in
// the colour the view gives the item. `shown` takes a point from the sent
// view's window pixels to those on screen (the framing may be ahead).
export function drawPaths(svg, view, index, shown) {
  const tl = timeline();
  if (!tl) return;
  const paths = new Map(tl.paths.map((p) => [p.item, p.views[index]]));
  let colourIndex = 0;
  for (const item of view.items) {
    const colour = item.selected ? palette[colourIndex++ % palette.length] : '#aaa';
    const samples = paths.get(item.name);
    if (!samples || samples.xy.length === 2) continue;
    const points = [];
    for (let k = 0; k + 1 < samples.xy.length; k += 2)
      if (samples.xy[k] !== null && samples.xy[k + 1] !== null) points.push(shown([samples.xy[k], samples.xy[k + 1]]).join(','));
    element('polyline', { points: points.join(' '), fill: 'none', stroke: colour, 'stroke-width': 3,
      'stroke-linejoin': 'round', opacity: 0.35, class: 'path', 'data-item': item.name }, svg);
  }
}

// ---------------------------------------------------------------------------
// The bar
// ---------------------------------------------------------------------------

function buildBar() {
  const section = document.getElementById('timeline');
  if (section.childElementCount) return;
  const button = (id, text, title, onClick) => {
    const b = document.createElement('button');
    b.id = id;
    b.textContent = text;
    b.title = title;
    b.addEventListener('click', onClick);
    return b;
  };
  const controls = document.createElement('div');
  controls.className = 'timeline-controls';
  const readout = document.createElement('span');
  readout.id = 'timeline-readout';
  const hint = document.createElement('span');
  hint.className = 'hint';
  hint.textContent = 'Drag the handle to preview; letting go sets the time (a step, so the tool keys there), ' +
    'Escape lets go without. Play only previews. \u2190 \u2192 on the bar step a frame.';
  hint.title = hint.textContent;
  controls.append(
    button('frame-back', '\u25C2 frame', 'Previous frame: sets the time one frame back (a step)', () => stepFrame(-1)),
    button('play', '\u25B6 Play', 'Play the keyed range round until stopped (Space; a preview: nothing is recorded)', togglePlay),
    button('frame-next', 'frame \u25B8', 'Next frame: sets the time one frame on (a step)', () => stepFrame(1)),
    readout, hint);
  const bar = document.createElement('div');
  bar.id = 'timeline-bar';
  const labels = document.createElement('div');
  labels.id = 'timeline-labels';
  const tracks = document.createElement('div');
  tracks.id = 'timeline-tracks';
  tracks.tabIndex = 0;
  tracks.title = 'Drag to preview; let go to set the time';
  bar.append(labels, tracks);
  section.append(controls, bar);
  listenForScrub(tracks);
}

// The rows: a channel each, or an item each when there would be too many,
// the last one taking in what does not fit.
export function rowsOf(tl) {
  const channels = tl.keys.map((c) => ({ label: c.item + ' ' + c.channel, item: c.item, channel: c.channel, times: c.times }));
  if (channels.length <= maxRows) return channels;
  const items = [];
  for (const c of tl.keys) {
    let row = items.find((r) => r.item === c.item);
    if (!row) items.push(row = { label: c.item, item: c.item, channel: '', times: [] });
    row.times.push(...c.times);
  }
  if (items.length <= maxRows) return items;
  const rest = items.slice(maxRows - 1);
  return items.slice(0, maxRows - 1).concat([{ label: rest.length + ' more items', item: '', channel: '',
    times: rest.flatMap((r) => r.times) }]);
}

// A ruler step that puts at most about eight labels on the bar.
function rulerStep(span) {
  for (const unit of [0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000])
    if (span / unit <= 8) return unit;
  return Math.pow(10, Math.ceil(Math.log10(span / 8)));
}

// Where time t lies along the bar, kept on it (a time far out is only
// near the bar's own times, its frames not counted exactly).
function percent(tl, t) {
  const at = 100 * (t - tl.start) / (tl.end - tl.start);
  return (Number.isFinite(at) ? Math.min(100, Math.max(0, at)) : 0).toFixed(3) + '%';
}
export const timeText = (t) => String(Number(t.toFixed(3)));

export function drawTimeline() {
  const tl = timeline();
  if (!tl) return;
  buildBar();
  if (!scrubbing && !playing) preview = null;
  const labels = document.getElementById('timeline-labels');
  const tracks = document.getElementById('timeline-tracks');
  const section = document.getElementById('timeline');
  section.dataset.start = String(tl.start);
  section.dataset.end = String(tl.end);
  section.dataset.fps = String(tl.fps);
  const rows = rowsOf(tl);
  const ruler = document.createElement('div');
  ruler.className = 'ruler';
  const unit = rulerStep(tl.end - tl.start);
  for (let t = Math.ceil(tl.start / unit) * unit; t <= tl.end + 1e-9 && ruler.childElementCount < 40; t += unit) {
    const mark = document.createElement('span');
    mark.style.left = percent(tl, t);
    mark.textContent = timeText(t);
    ruler.append(mark);
  }
  const rowLabels = [document.createElement('div')];
  rowLabels[0].textContent = 'seconds';
  const trackRows = rows.map((row) => {
    const label = document.createElement('div');
    label.textContent = row.label;
    label.title = row.label;
    rowLabels.push(label);
    const track = document.createElement('div');
    track.className = 'track';
    track.dataset.item = row.item;
    track.dataset.channel = row.channel;
    for (const t of new Set(row.times)) {
      const tick = document.createElement('span');
      tick.className = 'tick';
      tick.dataset.time = String(t);
      tick.style.left = percent(tl, t);
      tick.title = timeText(t) + ' s';
      track.append(tick);
    }
    return track;
  });
  if (!rows.length) {
    const empty = document.createElement('div');
    empty.className = 'track empty';
    empty.textContent = 'the selected items have no keys';
    trackRows.push(empty);
    rowLabels.push(document.createElement('div'));
  }
  const now = document.createElement('div');
  now.id = 'timeline-now';
  const handle = document.createElement('div');
  handle.id = 'timeline-handle';
  labels.replaceChildren(...rowLabels);
  tracks.replaceChildren(ruler, ...trackRows, now, handle);
  placeHandle();
  drawAllKeys();
}

// The handle at the frame shown, the current time's mark under it, and
// the readout.
function placeHandle() {
  const tl = timeline();
  const frame = shownFrame();
  const handle = document.getElementById('timeline-handle');
  // Past what frames can count, the handle is at the current time itself.
  handle.style.left = percent(tl, Number.isFinite(frame / tl.fps) ? frame / tl.fps : (state.time || 0));
  document.getElementById('timeline-now').style.left = percent(tl, state.time || 0);
  handle.classList.toggle('previewing', preview !== null);
  const section = document.getElementById('timeline');
  section.dataset.preview = preview === null ? '' : String(preview);
  section.dataset.playing = playing ? '1' : '0';
  document.getElementById('play').textContent = playing ? '\u275A\u275A Pause' : '\u25B6 Play';
  const whole = !Number.isFinite(frame) ? 'beyond counting frames'
    : Number.isInteger(frame) ? 'frame ' + frame : 'between frames ' + Math.floor(frame) + ' and ' + Math.ceil(frame);
  const strided = (tl.stride > 1 ? ', shown every ' + tl.stride + ' frames' : '') +
    (tl.pathsLeftOut ? ', ' + tl.pathsLeftOut + ' items held still' : '');
  document.getElementById('timeline-readout').textContent = preview === null
    ? whole + ' \u00B7 ' + timeText(state.time || 0) + ' s at ' + tl.fps + ' fps'
    : 'preview frame ' + frame + ' \u00B7 ' + timeText(frame / tl.fps) + ' s' + strided + ' (the scene is at ' + timeWords(state.time || 0) + ')';
}

function showPreview(frame) {
  preview = frame;
  placeHandle();
  drawViews();
}

// ---------------------------------------------------------------------------
// Scrub, frame keys, play
// ---------------------------------------------------------------------------

function frameAt(tracks, event) {
  const tl = timeline();
  const box = tracks.getBoundingClientRect();
  const fraction = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
  return Math.round((tl.start + fraction * (tl.end - tl.start)) * tl.fps);
}

function setTimeToFrame(frame) {
  const tl = timeline();
  preview = null;
  if (frame === shownFrame()) {
    placeHandle();
    drawViews();
    return;
  }
  aimed = frame;
  send({ do: 'time', value: frame / tl.fps });
}

// Escape during a scrub lets go without setting the time; a press in a
// view ends a preview first, since the tool works at the current time.
document.addEventListener('keydown', (event) => {
  if (event.key !== 'Escape' || (!scrubbing && preview === null) || mouse) return;
  scrubbing = false;
  stopPlaying();
  showPreview(null);
});
document.getElementById('views').addEventListener('pointerdown', () => {
  stopPlaying();
  if (preview !== null && !scrubbing) showPreview(null);
}, true);

function listenForScrub(tracks) {
  tracks.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || !timeline()) return;
    event.preventDefault();
    tracks.setPointerCapture(event.pointerId);
    stopPlaying();
    scrubbing = true;
    showPreview(frameAt(tracks, event));
  });
  tracks.addEventListener('pointermove', (event) => {
    if (!scrubbing) return;
    const frame = frameAt(tracks, event);
    if (frame !== preview) showPreview(frame);
  });
  const release = (event, keep) => {
    if (!scrubbing) return;
    scrubbing = false;
    if (keep) setTimeToFrame(frameAt(tracks, event));
    else showPreview(null);
  };
  tracks.addEventListener('pointerup', (event) => release(event, true));
  tracks.addEventListener('pointercancel', (event) => release(event, false));
}

// ← and → step a frame back or on, and with Shift jump to the key before or
// after, wherever the focus is but in a field that takes typing.
document.addEventListener('keydown', (event) => {
  if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
  if (!state || typingIn(event.target) || event.ctrlKey || event.metaKey || event.altKey || mouse) return;
  event.preventDefault();
  const direction = event.key === 'ArrowLeft' ? -1 : 1;
  if (event.shiftKey) jumpToKey(direction);
  else stepFrame(direction);
});

// Space plays and stops; held for a drag in a view, it pans instead.
let spaceHeld = null; // {used}, while Space is down: used once a drag began
const togglesWithSpace = (target) => target instanceof HTMLInputElement && ['checkbox', 'radio'].includes(target.type);
document.addEventListener('keydown', (event) => {
  if (event.key !== ' ' || !state || typingIn(event.target) || togglesWithSpace(event.target)) return;
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  event.preventDefault(); // no scrolling, no press of the focused button
  if (!event.repeat) spaceHeld = { used: false };
});
document.addEventListener('pointerdown', () => { if (spaceHeld) spaceHeld.used = true; }, true);
document.addEventListener('keyup', (event) => {
  if (event.key !== ' ' || !spaceHeld) return;
  event.preventDefault();
  const used = spaceHeld.used;
  spaceHeld = null;
  if (!used && !mouse) togglePlay();
});
window.addEventListener('blur', () => { spaceHeld = null; });

// The time of the nearest key of the shown channels before (direction -1)
// or after (+1) the time shown; null when there is none.
function keyTimeBeside(direction) {
  const tl = timeline();
  if (!tl) return null;
  const shown = shownFrame() / tl.fps;
  let nearest = null;
  for (const c of tl.keys) {
    for (const t of c.times) {
      const beyond = direction < 0 ? t < shown && Math.abs(frameOf(t) - shownFrame()) > 1e-6
        : t > shown && Math.abs(frameOf(t) - shownFrame()) > 1e-6;
      if (beyond && (nearest === null || (direction < 0 ? t > nearest : t < nearest))) nearest = t;
    }
  }
  return nearest;
}

// Sets the time to the key before or after: a time step.
function jumpToKey(direction) {
  const t = keyTimeBeside(direction);
  if (t === null) return;
  stopPlaying();
  const frame = frameOf(t);
  if (Number.isInteger(frame)) {
    setTimeToFrame(frame);
    return;
  }
  preview = null;
  aimed = frame;
  send({ do: 'time', value: t });
}

// One frame back or on from the frame shown: a time step.
function stepFrame(direction) {
  if (!timeline()) return;
  stopPlaying();
  const frame = shownFrame();
  const whole = Number.isInteger(frame);
  setTimeToFrame(direction < 0 ? (whole ? frame - 1 : Math.floor(frame)) : (whole ? frame + 1 : Math.ceil(frame)));
}

function togglePlay() {
  if (playing) {
    stopPlaying(); // the preview stays where it was paused
    return;
  }
  const tl = timeline();
  if (!tl) return;
  const from = shownFrame() >= lastFrame(tl) ? tl.first : Math.round(shownFrame());
  playing = { from, at: performance.now() };
  showPreview(from);
  requestAnimationFrame(playFrame);
}

function playFrame(now) {
  if (!playing) return;
  const tl = timeline();
  const frame = playing.from + Math.floor((now - playing.at) / 1000 * tl.fps);
  // Past the end it starts again from the beginning, until stopped.
  const span = lastFrame(tl) - tl.first + 1;
  const looped = frame > lastFrame(tl) ? tl.first + (frame - tl.first) % span : frame;
  if (looped !== preview) showPreview(looped);
  requestAnimationFrame(playFrame);
}

function stopPlaying() {
  if (!playing) return;
  playing = null;
  placeHandle();
}

// ---------------------------------------------------------------------------
// The keys table's modes
// ---------------------------------------------------------------------------

// Every key of the selected items' channels, with its time and value; the
// keys at the current time marked.
function drawAllKeys() {
  const tl = timeline();
  const body = document.querySelector('#all-keys tbody');
  const rows = [];
  for (const c of tl.keys) {
    c.times.forEach((t, i) => {
      const tr = document.createElement('tr');
      tr.dataset.item = c.item;
      tr.dataset.channel = c.channel;
      tr.dataset.time = String(t);
      const value = c.values[i];
      tr.dataset.value = value === null ? '' : String(value);
      if (t === state.time) tr.className = 'now';
      const valueText = value === null ? '?' : isRotation(c.channel) ? degreesText(value) : String(Number(value.toFixed(6)));
      for (const [text, number] of [[c.item], [c.channel], [timeText(t), true], [valueText, true]]) {
        const td = document.createElement('td');
        td.textContent = text;
        if (number) td.className = 'number';
        tr.append(td);
      }
      rows.push(tr);
    });
  }
  if (tl.keysLeftOut) {
    const tr = document.createElement('tr');
    const td = document.createElement('td');
    td.colSpan = 4;
    td.textContent = tl.keysLeftOut + ' more keys not listed';
    tr.append(td);
    rows.push(tr);
  }
  body.replaceChildren(...rows);
}

function showKeysMode(mode) {
  keysMode = mode;
  document.getElementById('keys').hidden = mode !== 'now';
  document.getElementById('all-keys').hidden = mode !== 'all';
  document.getElementById('keys-section').dataset.mode = mode;
}

for (const radio of document.querySelectorAll('input[name="keys-mode"]'))
  radio.addEventListener('change', () => { if (radio.checked) showKeysMode(radio.value); });
showKeysMode(keysMode);
