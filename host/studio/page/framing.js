// framing.js: zoom, pan, fit and Home in the studio's views. A view's
// framing (pixels per unit, and the window pixel the world origin projects
// to) is the host viewport's own state, so it travels as a "frame" step:
// the tool turns a press into the world point the user sees under the
// pointer, and the saved scenario replays it. A burst of wheel ticks or a
// pan is drawn at once and sent as one step when it settles, or as soon as
// the user does anything else, so steps stay in the order they were taken.

import { crash, drawViews, finitePoint, hostPixel, mouse, pair, send, state, viewName, windowHeight, windowWidth } from './studio.js';

// The framings the page gives: inside what a scenario may hold.
const framingLimits = { smallest: 1, largest: 10000, farthest: 1e6 };
const settleMs = 300;
// Pixels kept clear round the items Fit frames: room for their names.
const fitMargin = 56;

const framing = {
  pending: new Map(), // viewport index -> {scale, center}: shown, not yet sent
  sent: new Map(),    // sent, not yet answered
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

const sameFraming = (a, b) => a.scale === b.scale && a.center[0] === b.center[0] && a.center[1] === b.center[1];

// The framing a view is shown with: the latest the user gave it, else the
// state's.
function framingOf(index) {
  const view = state.viewports[index];
  return framing.pending.get(index) || framing.sent.get(index) || { scale: view.scale, center: view.center };
}

// Short numbers in the recording: the scale to four figures, the center to
// a hundredth of a pixel; both inside the limits.
function tidyFraming(f) {
  const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);
  const scale = Number(clamp(f.scale, framingLimits.smallest, framingLimits.largest).toPrecision(4));
  const centre = (c) => Math.round(clamp(c, -framingLimits.farthest, framingLimits.farthest) * 100) / 100;
  return { scale, center: [centre(f.center[0]), centre(f.center[1])] };
}

// The state's view as the framing the user gave it shows it: every pixel
// moved as the host would project the same world point. The tool's own
// drawing is moved too, until the studio draws it anew.
export function framedView(view, index) {
  const f = framingOf(index);
  if (!(view.scale > 0) || !finitePoint(view.center) || sameFraming(f, view)) return view;
  const move = framedPoint(view, index);
  return {
    ...view, scale: f.scale, center: f.center,
    items: view.items.map((item) => ({ ...item, before: move(item.before), after: move(item.after) })),
    lines: view.lines.map((line) => ({ ...line, from: move(line.from), to: move(line.to) })),
  };
}

// A function taking a window pixel of the sent view to the framing on
// screen.
export function framedPoint(view, index) {
  const f = framingOf(index);
  if (!(view.scale > 0) || !finitePoint(view.center) || sameFraming(f, view)) return (p) => p;
  const k = f.scale / view.scale;
  return (p) => (finitePoint(p) ? [f.center[0] + (p[0] - view.center[0]) * k, f.center[1] + (p[1] - view.center[1]) * k] : p);
}

// Gives view `index` a framing: shown now, sent when the burst settles or,
// with `now`, at once.
function frameView(index, wanted, now) {
  if (!state || crash) return;
  const f = tidyFraming(wanted);
  if (!sameFraming(f, framingOf(index))) {
    framing.pending.set(index, f);
    drawViews();
  }
  clearTimeout(framing.timer);
  framing.timer = null;
  if (now) flushFraming();
  else framing.timer = setTimeout(flushFraming, settleMs);
  markFraming();
}

// Sends every framing not yet sent. send() calls it before any other step,
// so a press lands in the framing the user sees.
export function flushFraming() {
  clearTimeout(framing.timer);
  framing.timer = null;
  const pending = [...framing.pending];
  framing.pending.clear();
  markFraming();
  if (crash) { // the studio takes no step now: the views show what is
    if (pending.length && state) drawViews();
    return;
  }
  for (const [index, f] of pending) {
    const shown = state.viewports[index];
    if (shown && sameFraming(f, shown) && !framing.sent.has(index)) continue;
    framing.sent.set(index, f);
    send({ do: 'frame', viewport: index, scale: f.scale, center: f.center });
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
  const chosen = view.items.some((item) => item.selected) ? view.items.filter((item) => item.selected) : view.items;
  // Where each item is, in world units along the view's right and down.
  const points = chosen.filter((item) => finitePoint(item.after))
    .map((item) => [(item.after[0] - view.center[0]) / view.scale, (item.after[1] - view.center[1]) / view.scale]);
  if (!points.length) return null;
  const lo = [0, 1].map((k) => Math.min(...points.map((p) => p[k])));
  const hi = [0, 1].map((k) => Math.max(...points.map((p) => p[k])));
  const room = [windowWidth - 2 * fitMargin, windowHeight - 2 * fitMargin];
  let scale = Math.min(...[0, 1].filter((k) => hi[k] > lo[k]).map((k) => room[k] / (hi[k] - lo[k])));
  if (!Number.isFinite(scale)) scale = framingOf(index).scale;
  // Rounded down, so that the items stay inside the margin.
  scale = Math.min(Math.max(scale, framingLimits.smallest), framingLimits.largest);
  scale = Math.floor(scale * 1000 / 10 ** Math.floor(Math.log10(scale))) * 10 ** Math.floor(Math.log10(scale)) / 1000;
  const middle = [0, 1].map((k) => (lo[k] + hi[k]) / 2);
  return { scale, center: [windowWidth / 2 - middle[0] * scale, windowHeight / 2 - middle[1] * scale] };
}

// The views F and Home work on: the one under the pointer, else all.
const viewsMeant = () => (framing.overView !== null ? [framing.overView] : state.viewports.map((v, i) => i));

function fitViews(indices) {
  for (const index of indices) {
    const f = fitFraming(index);
    if (f) frameView(index, f, true);
  }
}

function homeViews(indices) {
  for (const index of indices) {
    const view = state.viewports[index];
    if (view.home && finitePoint(view.home.center)) frameView(index, view.home, true);
  }
}

// The steps drawer's words for framings: how each changed the view from
// the one before it (the scenario's framing at first).
export function framingWords() {
  const last = new Map();
  const round = (v) => Math.round(v * 10) / 10;
  return (step) => {
    const index = step.viewport || 0;
    const shown = state && state.viewports[index];
    const before = last.get(index) || (shown && shown.home);
    last.set(index, step);
    const where = viewName(index);
    if (!before) return 'frame ' + where + ' at ' + step.scale + ' px a unit, the origin at ' + pair(step.center) + ' px';
    if (before.scale === step.scale) {
      const by = [round(step.center[0] - before.center[0]), round(step.center[1] - before.center[1])];
      return by[0] || by[1] ? 'pan ' + where + ' by ' + pair(by) + ' px' : 'frame ' + where + ' as it was';
    }
    // The window pixel that stays put; a zoom that moves the view too has
    // none inside the window.
    const k = step.scale / before.scale;
    const still = [0, 1].map((i) => (step.center[i] - k * before.center[i]) / (1 - k));
    const inside = still[0] >= 0 && still[0] <= windowWidth && still[1] >= 0 && still[1] <= windowHeight;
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
    const box = svg.getBoundingClientRect();
    const dx = (event.clientX - pan.from[0]) * windowWidth / box.width;
    const dy = (event.clientY - pan.from[1]) * windowHeight / box.height;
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
