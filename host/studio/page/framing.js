// framing.js: zoom, pan, fit and Home in the studio's views. A view's
// framing (pixels per unit, and the window pixel the world origin projects
// to) is the host viewport's own state, so it travels as a "frame" step:
// the tool turns a press into the world point the user sees under the
// pointer, and the saved scenario replays it. A burst of wheel ticks or a
// pan is drawn at once and sent as one step when it settles, or as soon as
// the user does anything else, so steps stay in the order they were taken.
// A view's window is the size it is drawn at, one screen pixel to one
// window pixel, so that a drag of N pixels is N pixels for the tool: when
// a view is drawn at another size it is framed anew to show what it
// showed, and that framing goes with the next step the user takes.

import { crash, drawViews, finitePoint, hostPixel, mouse, pair, send, state, viewName } from './studio.js';

// The framings the page gives: inside what a scenario may hold.
const framingLimits = { smallest: 1, largest: 10000, farthest: 1e6 };
// A view drawn at a new size keeps its framing within what a scenario may
// hold, however far out of the page's own that is.
const scenarioLimits = { smallest: 0.001, largest: 1e6, farthest: 1e9 };
const settleMs = 300;
// Pixels kept clear round the items Fit frames: room for their names.
const fitMargin = 56;

const framing = {
  pending: new Map(), // viewport index -> {scale, center, size}: shown, not yet sent
  sent: new Map(),    // sent, not yet answered
  resized: new Map(), // drawn at a new size, sent with the next step the user takes
  timer: null,
  pan: null,          // {svg, index, pointer, from: [x, y] client, start: framing}
  overView: null,     // the index of the view under the pointer, or null
  space: false,       // Space held: a left drag in a view pans it
};

// The body's data-framing: "settled" once every framing shown has been
// sent and no pan is under way, "moving" before.
function markFraming() {
  document.body.dataset.framing = framing.pending.size || framing.timer !== null || framing.pan ? 'moving' : 'settled';
}

const sameSize = (a, b) => a[0] === b[0] && a[1] === b[1];
const sameFraming = (a, b) => a.scale === b.scale && a.center[0] === b.center[0] && a.center[1] === b.center[1] &&
  sameSize(a.size, b.size);

// The framing a view is shown with: the latest the user gave it, else the
// state's.
function framingOf(index) {
  const view = state.viewports[index];
  return framing.pending.get(index) || framing.sent.get(index) || framing.resized.get(index) ||
    { scale: view.scale, center: view.center, size: view.size };
}

// The window a view is drawn in, in pixels.
export const viewSize = (index) => framingOf(index).size;

// The framing `f` for a window of `size`: the world point in the middle
// stays in the middle, and the scale follows the window's size (the mean
// of how its width and its height changed), so a view drawn larger shows
// the same, larger, and back again.
function resizedFraming(f, size) {
  const k = Math.sqrt((size[0] * size[1]) / (f.size[0] * f.size[1]));
  return {
    scale: f.scale * k, size,
    center: [size[0] / 2 - (f.size[0] / 2 - f.center[0]) * k, size[1] / 2 - (f.size[1] / 2 - f.center[1]) * k],
  };
}

// View `index` is drawn at `size` (whole pixels): a size other than its
// window's frames it anew, shown now and sent before the next step. Undo,
// Redo and reading the state do not send it: an Undo takes back what the
// user did, not the page's own resizing.
export function viewDrawnAt(index, size) {
  if (!state || !state.viewports[index] || !(size[0] >= 16 && size[1] >= 16)) return;
  const f = framingOf(index);
  if (!f.size || sameSize(f.size, size)) return;
  const resized = tidyFraming(resizedFraming(f, [Math.min(size[0], 16384), Math.min(size[1], 16384)]), scenarioLimits);
  if (framing.pending.has(index)) framing.pending.set(index, resized);
  else framing.resized.set(index, resized);
  drawViews();
}

// Short numbers in the recording: the scale to four figures, the center to
// a hundredth of a pixel; both inside the limits.
function tidyFraming(f, limits = framingLimits) {
  const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
  const scale = Number(clamp(Number(f.scale.toPrecision(4)), limits.smallest, limits.largest));
  const centre = (c) => Math.round(clamp(c, -limits.farthest, limits.farthest) * 100) / 100;
  return { scale, center: [centre(f.center[0]), centre(f.center[1])], size: f.size };
}

// The state's view as the framing the user gave it shows it: every pixel
// moved as the host would project the same world point. The tool's own
// drawing is moved too, until the studio draws it anew.
export function framedView(view, index) {
  const f = framingOf(index);
  if (!(view.scale > 0) || !finitePoint(view.center) || sameFraming(f, view)) return view;
  const move = framedPoint(view, index);
  const dots = new Map(view.items.map((item) => [item.name, item.after]));
  return {
    ...view, scale: f.scale, center: f.center, size: f.size,
    labels: (view.labels || []).map((label) => ({ ...label, box: movedBox(label.box, dots.get(label.name), move) })),
    items: view.items.map((item) => ({ ...item, before: move(item.before), after: move(item.after) })),
    lines: view.lines.map((line) => ({ ...line, from: move(line.from), to: move(line.to) })),
  };
}

// A name's box moved with its item's dot, so it keeps its place beside
// the dot until the studio places it anew.
const movedBox = (box, dot, move) => {
  if (!dot || !finitePoint(dot)) return box;
  const [x, y] = move(dot);
  return [box[0] + x - dot[0], box[1] + y - dot[1], box[2], box[3]];
};

// A function taking a window pixel of the sent view to the framing on
// screen.
export function framedPoint(view, index) {
  const f = framingOf(index);
  if (!(view.scale > 0) || !finitePoint(view.center) || sameFraming(f, view)) return (p) => p;
  const k = f.scale / view.scale;
  if (!(k > 0) || !Number.isFinite(k)) return (p) => p;
  return (p) => (finitePoint(p) ? [f.center[0] + (p[0] - view.center[0]) * k, f.center[1] + (p[1] - view.center[1]) * k] : p);
}

// Gives view `index` a framing: shown now, sent when the burst settles or,
// with `now`, at once.
function frameView(index, wanted, now) {
  if (!state || crash) return;
  const f = tidyFraming({ size: framingOf(index).size, ...wanted });
  if (!sameFraming(f, framingOf(index))) {
    framing.pending.set(index, f);
    framing.resized.delete(index);
    drawViews();
  }
  clearTimeout(framing.timer);
  framing.timer = null;
  if (now) flushFraming();
  else framing.timer = setTimeout(flushFraming, settleMs);
  markFraming();
}

// Sends every framing not yet sent. send() calls it before any other step,
// so a press lands in the framing the user sees; the views drawn at a new
// size go too unless `withSizes` is false.
export function flushFraming(withSizes = true) {
  clearTimeout(framing.timer);
  framing.timer = null;
  const pending = [...framing.pending];
  framing.pending.clear();
  // A drag keeps the framing it began in: a view drawn at a new size
  // meanwhile is sent after the release.
  if (withSizes && !(mouse && mouse.dragging)) {
    for (const [index, f] of framing.resized) if (!pending.some(([i]) => i === index)) pending.push([index, f]);
    framing.resized.clear();
  }
  markFraming();
  if (crash) { // the studio takes no step now: the views show what is
    if (pending.length && state) drawViews();
    return;
  }
  for (const [index, f] of pending) {
    const shown = state.viewports[index];
    if (shown && sameFraming(f, shown) && !framing.sent.has(index)) continue;
    framing.sent.set(index, f);
    send({ do: 'frame', viewport: index, scale: f.scale, center: f.center, size: f.size });
  }
}

// Every request answered: the state holds the framings sent, or, where one
// was refused, what the view really is.
export function framingSettled() {
  if (!framing.sent.size) return;
  framing.sent.clear();
  if (state) drawViews();
}

// Zooms about a window pixel: the world point under it stays there.
function zoomAbout(index, pixel, factor) {
  const f = framingOf(index);
  const scale = Math.min(Math.max(f.scale * factor, framingLimits.smallest), framingLimits.largest);
  const k = scale / f.scale;
  frameView(index, { scale, center: [pixel[0] - (pixel[0] - f.center[0]) * k, pixel[1] - (pixel[1] - f.center[1]) * k] });
}

// The framing that shows every selected item (every item when none is
// selected) inside the view with a margin; the scale is kept when they
// all lie at one point.
function fitFraming(index) {
  const view = state.viewports[index];
  if (!(view.scale > 0) || !finitePoint(view.center)) return null;
  // The studio gives the box round those items in window pixels, items
  // out of sight and not listed included; in world units along the view's
  // right and down, from the view's centre.
  if (!view.fit || !finitePoint(view.fit[0]) || !finitePoint(view.fit[1])) return null;
  const lo = [0, 1].map((k) => (view.fit[0][k] - view.center[k]) / view.scale);
  const hi = [0, 1].map((k) => (view.fit[1][k] - view.center[k]) / view.scale);
  const size = framingOf(index).size;
  const room = [size[0] - 2 * fitMargin, size[1] - 2 * fitMargin];
  let scale = Math.min(...[0, 1].filter((k) => hi[k] > lo[k]).map((k) => room[k] / (hi[k] - lo[k])));
  if (!Number.isFinite(scale)) scale = framingOf(index).scale;
  // Rounded down, so that the items stay inside the margin.
  scale = Math.min(Math.max(scale, framingLimits.smallest), framingLimits.largest);
  scale = Math.floor(scale * 1000 / 10 ** Math.floor(Math.log10(scale))) * 10 ** Math.floor(Math.log10(scale)) / 1000;
  const middle = [0, 1].map((k) => (lo[k] + hi[k]) / 2);
  return { scale, center: [size[0] / 2 - middle[0] * scale, size[1] / 2 - middle[1] * scale] };
}

// The views F and Home work on: the one under the pointer, else all.
const viewsMeant = () => (framing.overView !== null ? [framing.overView] : state.viewports.map((v, i) => i));

// Fit and Home frame each view, then send the framings together.
function fitViews(indices) {
  for (const index of indices) {
    const f = fitFraming(index);
    if (f) frameView(index, f);
  }
  flushFraming();
}

// Home: the scenario's framing, for the window each view is drawn in.
function homeViews(indices) {
  for (const index of indices) {
    const view = state.viewports[index];
    if (view.home && finitePoint(view.home.center)) frameView(index, resizedFraming(view.home, viewSize(index)));
  }
  flushFraming();
}

// The steps drawer's words for framings: how each changed the view from
// the one before it (the scenario's framing at first).
export function framingWords(earlier = [], count = 0) {
  const last = new Map();
  const round = (v) => Math.round(v * 10) / 10;
  // The last framing of view `index` among the first `count` lines of
  // `earlier`, the steps read before these.
  const earlierFraming = (index) => {
    for (let i = Math.min(count, earlier.length) - 1; i >= 0; --i) {
      if (!earlier[i].includes('"frame"')) continue;
      try {
        const step = JSON.parse(earlier[i]);
        if (step.do === 'frame' && (step.viewport || 0) === index) return step;
      } catch (e) { /* not a step: passed over */ }
    }
    return null;
  };
  return (step) => {
    const index = step.viewport || 0;
    const shown = state && state.viewports[index];
    if (!last.has(index)) last.set(index, earlierFraming(index));
    const before = last.get(index) || (shown && shown.home);
    last.set(index, step);
    const where = viewName(index);
    if (step.size && before && before.size && !sameSize(step.size, before.size))
      return 'draw ' + where + ' in ' + step.size[0] + ' \u00D7 ' + step.size[1] + ' px';
    if (!before) return 'frame ' + where + ' at ' + step.scale + ' px a unit, the origin at ' + pair(step.center) + ' px';
    if (before.scale === step.scale) {
      const by = [round(step.center[0] - before.center[0]), round(step.center[1] - before.center[1])];
      return by[0] || by[1] ? 'pan ' + where + ' by ' + pair(by) + ' px' : 'frame ' + where + ' as it was';
    }
    // The window pixel that stays put; a zoom that moves the view too has
    // none inside the window.
    const k = step.scale / before.scale;
    const still = [0, 1].map((i) => (step.center[i] - k * before.center[i]) / (1 - k));
    const size = step.size || (shown && shown.size) || [640, 480];
    const inside = still[0] >= 0 && still[0] <= size[0] && still[1] >= 0 && still[1] <= size[1];
    return 'zoom ' + where + ' to ' + step.scale + ' px a unit' +
      (inside ? ' about ' + pair(still.map(Math.round)) + ' px' : ', the origin at ' + pair(step.center.map(round)) + ' px');
  };
}

// Hooks a view's svg: the wheel zooms, a middle drag (or Space and a left
// drag) pans. Called before the tool's own listeners, which a pan keeps
// from the press.
export function listenForFraming(svg, index) {
  svg.addEventListener('pointerenter', () => { framing.overView = index; });
  svg.addEventListener('pointerleave', () => { if (framing.overView === index) framing.overView = null; });
  svg.addEventListener('wheel', (event) => {
    event.preventDefault();
    if (mouse || framing.pan || !state) return; // a tool drag keeps the framing it began in
    const ticks = event.deltaY * (event.deltaMode === 1 ? 33 : event.deltaMode === 2 ? 400 : 1);
    zoomAbout(index, hostPixel(svg, event), Math.exp(-ticks * 0.0015));
  }, { passive: false });
  svg.addEventListener('pointerdown', (event) => {
    const pans = event.button === 1 || (event.button === 0 && framing.space);
    if (!pans) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (mouse || framing.pan || !state) return;
    svg.setPointerCapture(event.pointerId);
    framing.pan = { svg, index, pointer: event.pointerId, from: [event.clientX, event.clientY], start: framingOf(index) };
    markFraming();
  });
  svg.addEventListener('pointermove', (event) => {
    const pan = framing.pan;
    if (!pan || pan.svg !== svg || pan.pointer !== event.pointerId) return;
    event.stopImmediatePropagation();
    const dx = event.clientX - pan.from[0], dy = event.clientY - pan.from[1]; // a screen pixel is a window pixel
    frameView(index, { scale: pan.start.scale, center: [pan.start.center[0] + dx, pan.start.center[1] + dy] });
  });
  const endPan = (event) => {
    const pan = framing.pan;
    if (!pan || pan.svg !== svg || pan.pointer !== event.pointerId) return;
    event.stopImmediatePropagation();
    framing.pan = null;
    flushFraming();
  };
  svg.addEventListener('pointerup', endPan);
  svg.addEventListener('pointercancel', endPan);
  // A middle click would scroll or paste.
  svg.addEventListener('mousedown', (event) => { if (event.button === 1) event.preventDefault(); });
  svg.addEventListener('auxclick', (event) => event.preventDefault());
}

// F fits, Home goes back to the scenario's framing, Space held pans; not
// while typing into a field.
// A checkbox of the selection takes no typing: F after a click on one fits.
export function typingIn(target) {
  const takesText = target instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit', 'reset', 'range'].includes(target.type);
  return takesText || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement;
}

document.addEventListener('keydown', (event) => {
  if (!state || typingIn(event.target) || event.ctrlKey || event.metaKey || event.altKey) return;
  if (event.key === ' ' && framing.overView !== null) {
    event.preventDefault(); // no scrolling, no press of the focused button
    framing.space = true;
  } else if ((event.key === 'f' || event.key === 'F') && !event.repeat && !mouse) {
    event.preventDefault();
    fitViews(viewsMeant());
  } else if (event.key === 'Home' && !event.repeat && !mouse) {
    event.preventDefault();
    homeViews(viewsMeant());
  }
});
markFraming();
document.addEventListener('keyup', (event) => {
  if (event.key !== ' ' || !framing.space) return;
  event.preventDefault();
  framing.space = false;
});
window.addEventListener('blur', () => { framing.space = false; });
document.getElementById('fit').addEventListener('click', () => { if (state && !mouse) fitViews(state.viewports.map((v, i) => i)); });
document.getElementById('home').addEventListener('click', () => { if (state && !mouse) homeViews(state.viewports.map((v, i) => i)); });
