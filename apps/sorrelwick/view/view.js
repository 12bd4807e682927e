// SPDX-License-Identifier: MIT
// The session viewer. Reads the session document from the page (see docs/viewer.md), then draws
// the map, the timeline, the object panel and the plots for the selected input line. Text from
// the session only ever reaches the page through textContent, never as markup.
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("session-data").textContent);
  if (data.live) { provisionalLive(data); return; }  // PROVISIONAL live mode: see the block at the end
  const $ = (id) => document.getElementById(id);
  const LANDBLOCK = 192, CELL = 24;
  const COLOURS = { player: "#1f6fd1", creature: "#c8372d", item: "#d99a00", other: "#6b7785" };
  const lines = Math.max(1, data.lines);
  const objects = data.objects;
  // The events, from their columns: line, kind, object (-1: none) and, for the first ones, the
  // event's JSON text.
  const eventCount = data.events.kinds.length;
  const evLine = new Int32Array(eventCount), evKind = Int32Array.from(data.events.kinds);
  const evObject = Int32Array.from(data.events.objects), evDetail = data.events.details;
  for (let e = 0, line = 0; e < eventCount; e++) { line += data.events.line_steps[e]; evLine[e] = line; }

  function el(tag, text, cls) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  const fmt = (v, digits) => (v === null || v === undefined ? "\u2013" : Number(v).toFixed(digits === undefined ? 2 : digits));
  const objectLabel = (i) => (i < 0 ? "" : (objects[i].name || "(no name)") + " " + objects[i].guid);

  // The last entry of `list` (sorted by its first element, a line) at or before `line`; -1 when none.
  function lastAt(list, line) {
    let lo = 0, hi = list.length - 1, found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (list[mid][0] <= line) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return found;
  }
  function clockAt(line) {
    const i = lastAt(data.clock, line);
    return i < 0 ? null : data.clock[i][1];
  }
  // Where object `o` is after `line`: {state: "absent" | "off" | "map", x, y, z, heading, deleted}.
  function stateAt(o, line) {
    const i = lastAt(o.samples, line);
    if (i < 0) return { state: "absent" };
    const s = o.samples[i];
    if (s.length === 2) return { state: s[1] === 0 ? "absent" : "off", since: s[0] };
    return { state: "map", x: s[1], y: s[2], z: s[3], heading: s[4], deleted: s.length > 5, since: s[0] };
  }

  // ---- Summary -------------------------------------------------------------------------------
  $("source").textContent = data.source;
  document.title = data.source + " \u2013 Sorrelwick session";
  const clocks = data.clock.map((c) => c[1]);
  const duration = clocks.length ? Math.max(...clocks) - Math.min(...clocks) : null;
  const counts = [
    ["lines", data.lines], ["messages", data.messages], ["control lines", data.controls],
    ["events", eventCount], ["objects", objects.length],
    ["stored at the end", data.summary ? data.summary.entities : "\u2013"],
    ["duration", duration === null ? "no clock" : fmt(duration, 3) + " s of world clock"],
    ["player", data.summary && data.summary.player ? data.summary.player.name + " " + data.summary.player.guid : "unknown"],
  ];
  for (const [k, v] of counts) {
    const d = el("div"); d.append(el("dt", k), el("dd", v)); $("counts").append(d);
  }
  data.event_kinds.forEach((k, i) => $("event-counts").append(el("span", k + " " + data.event_counts[i], "chip")));

  // ---- State ---------------------------------------------------------------------------------
  const view = { line: lines, selected: -1, selectedEvent: -1, playing: false };
  const kindOn = data.event_kinds.map(() => true);
  let objectFilter = -2;  // -2 all, -1 events about no object, else an object index

  // ---- Map -----------------------------------------------------------------------------------
  const canvas = $("map"), ctx = canvas.getContext("2d");
  let cam = { cx: 0, cy: 0, scale: 4 };  // world metres at the centre, pixels per metre
  let drawnMarkers = [];
  // The span of the objects on the map at `line` and of their trails so far; of every pose the
  // session has when none is on the map then.
  function extent(line) {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const pass of ["now", "all"]) {
      for (const o of objects) {
        if (pass === "now" && stateAt(o, line).state !== "map") continue;
        for (const s of o.samples) {
          if (pass === "now" && s[0] > line) break;
          if (s.length > 2) { x0 = Math.min(x0, s[1]); x1 = Math.max(x1, s[1]); y0 = Math.min(y0, s[2]); y1 = Math.max(y1, s[2]); }
        }
      }
      if (isFinite(x0)) return { x0, y0, x1, y1 };
    }
    return { x0: 0, y0: 0, x1: LANDBLOCK, y1: LANDBLOCK };
  }
  // Fits the map to what is on it at the chosen line.
  function fit() {
    const e = extent(view.line);
    const w = Math.max(e.x1 - e.x0, 2 * CELL), h = Math.max(e.y1 - e.y0, 2 * CELL);
    cam.cx = (e.x0 + e.x1) / 2; cam.cy = (e.y0 + e.y1) / 2;
    cam.scale = Math.min(canvas.width / (w * 1.2), canvas.height / (h * 1.2));
  }
  const toScreen = (x, y) => [canvas.width / 2 + (x - cam.cx) * cam.scale, canvas.height / 2 - (y - cam.cy) * cam.scale];
  const toWorld = (px, py) => [cam.cx + (px - canvas.width / 2) / cam.scale, cam.cy - (py - canvas.height / 2) / cam.scale];

  function drawGrid() {
    const [wx0, wy1] = toWorld(0, 0), [wx1, wy0] = toWorld(canvas.width, canvas.height);
    const lines_ = (step, style, width) => {
      ctx.strokeStyle = style; ctx.lineWidth = width; ctx.beginPath();
      for (let x = Math.floor(wx0 / step) * step; x <= wx1; x += step) { const [px] = toScreen(x, 0); ctx.moveTo(px, 0); ctx.lineTo(px, canvas.height); }
      for (let y = Math.floor(wy0 / step) * step; y <= wy1; y += step) { const [, py] = toScreen(0, y); ctx.moveTo(0, py); ctx.lineTo(canvas.width, py); }
      ctx.stroke();
    };
    if (CELL * cam.scale >= 6) lines_(CELL, "#e7e9ec", 1);
    if (LANDBLOCK * cam.scale >= 8) lines_(LANDBLOCK, "#aab2bb", 1.5);
    // Landblock names at their lower left corners (when there is room), and a scale bar.
    ctx.fillStyle = "#8a949e"; ctx.font = "11px sans-serif";
    if (LANDBLOCK * cam.scale >= 120) for (let x = Math.floor(wx0 / LANDBLOCK) * LANDBLOCK; x <= wx1; x += LANDBLOCK) {
      for (let y = Math.floor(wy0 / LANDBLOCK) * LANDBLOCK; y <= wy1; y += LANDBLOCK) {
        const id = ((x / LANDBLOCK) & 0xff) << 8 | ((y / LANDBLOCK) & 0xff);
        const [px, py] = toScreen(x, y);
        ctx.fillText("landblock 0x" + id.toString(16).toUpperCase().padStart(4, "0"), px + 4, Math.min(py - 4, canvas.height - 4));
      }
    }
    const steps = [1, 2, 5];
    let bar = 1;
    for (let k = 0; bar * cam.scale < 60 && k < 30; k++) bar = steps[(k + 1) % 3] * 10 ** Math.floor((k + 1) / 3);
    ctx.fillStyle = "#1d232b"; ctx.fillRect(12, canvas.height - 16, bar * cam.scale, 3);
    ctx.fillText(bar + " m", 12, canvas.height - 22);
    const [mx, my] = toWorld(canvas.width / 2, canvas.height / 2);
    ctx.fillText("centre x " + mx.toFixed(1) + " m, y " + my.toFixed(1) + " m", canvas.width - 190, canvas.height - 8);
  }

  function drawMap() {
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    drawGrid();
    const line = view.line;
    // Trails: every pose kept up to this line, for the objects that moved.
    ctx.lineWidth = 1.5;
    objects.forEach((o, i) => {
      let started = false, n = 0;
      ctx.beginPath();
      for (const s of o.samples) {
        if (s[0] > line) break;
        if (s.length <= 2) { started = false; continue; }
        const [px, py] = toScreen(s[1], s[2]);
        if (started) ctx.lineTo(px, py); else ctx.moveTo(px, py);
        started = true; n++;
      }
      if (n > 1) {
        ctx.strokeStyle = COLOURS[o.kind] + (i === view.selected ? "" : "66");
        ctx.stroke();
      }
    });
    // Markers at this line, the player last so that it is on top.
    drawnMarkers = [];
    const order = objects.map((o, i) => i).sort((a, b) => (objects[a].kind === "player") - (objects[b].kind === "player"));
    for (const i of order) {
      const o = objects[i], st = stateAt(o, line);
      if (st.state !== "map") continue;
      const [px, py] = toScreen(st.x, st.y);
      drawnMarkers.push({ index: i, guid: o.guid, kind: o.kind, x: st.x, y: st.y, z: st.z, heading: st.heading, deleted: st.deleted, px, py });
      const r = o.kind === "player" ? 7 : 5;
      const rad = st.heading * Math.PI / 180;
      const dx = Math.sin(rad), dy = -Math.cos(rad);
      ctx.fillStyle = COLOURS[o.kind]; ctx.strokeStyle = COLOURS[o.kind];
      if (o.kind === "player") {
        // An arrow pointing where the player faces.
        ctx.beginPath();
        ctx.moveTo(px + dx * r * 1.8, py + dy * r * 1.8);
        ctx.lineTo(px - dx * r + dy * r, py - dy * r - dx * r);
        ctx.lineTo(px - dx * r * 0.4, py - dy * r * 0.4);
        ctx.lineTo(px - dx * r - dy * r, py - dy * r + dx * r);
        ctx.closePath(); ctx.fill();
      } else {
        ctx.beginPath(); ctx.arc(px, py, r, 0, 2 * Math.PI);
        if (st.deleted) { ctx.lineWidth = 2; ctx.stroke(); } else ctx.fill();
        ctx.lineWidth = 1.5; ctx.beginPath(); ctx.moveTo(px, py); ctx.lineTo(px + dx * r * 2, py + dy * r * 2); ctx.stroke();
      }
      if (i === view.selected) {
        ctx.strokeStyle = "#1d232b"; ctx.lineWidth = 2;
        ctx.beginPath(); ctx.arc(px, py, r + 5, 0, 2 * Math.PI); ctx.stroke();
      }
      if (cam.scale >= 3 || i === view.selected) {
        ctx.fillStyle = "#1d232b"; ctx.font = "11px sans-serif";
        ctx.fillText(o.name || o.guid, px + r + 4, py - r);
      }
    }
  }

  let drag = null;
  canvas.addEventListener("mousedown", (e) => { drag = { x: e.clientX, y: e.clientY, moved: false }; });
  window.addEventListener("mouseup", (e) => {
    if (drag && !drag.moved) pickAt(e);
    drag = null;
  });
  window.addEventListener("mousemove", (e) => {
    if (!drag) return;
    const k = canvas.width / canvas.getBoundingClientRect().width;
    const dx = (e.clientX - drag.x) * k, dy = (e.clientY - drag.y) * k;
    if (Math.abs(dx) + Math.abs(dy) > 2) drag.moved = true;
    if (!drag.moved) return;
    cam.cx -= dx / cam.scale; cam.cy += dy / cam.scale;
    drag.x = e.clientX; drag.y = e.clientY;
    drawMap();
  });
  canvas.addEventListener("wheel", (e) => {
    e.preventDefault();
    cam.scale *= e.deltaY < 0 ? 1.25 : 0.8;
    drawMap();
  }, { passive: false });
  function pickAt(e) {
    const r = canvas.getBoundingClientRect(), k = canvas.width / r.width;
    const px = (e.clientX - r.left) * k, py = (e.clientY - r.top) * k;
    let best = -1, bestD = 14 * 14;
    for (const m of drawnMarkers) {
      const d = (m.px - px) ** 2 + (m.py - py) ** 2;
      if (d <= bestD) { bestD = d; best = m.index; }
    }
    if (best >= 0) select(best);
  }
  $("fit").addEventListener("click", () => { fit(); drawMap(); });

  // ---- Object panel ----------------------------------------------------------------------------
  function objectButton(i) {
    const b = el("button", objectLabel(i), "object-link");
    b.type = "button";
    b.addEventListener("click", () => select(i));
    return b;
  }
  function drawOffMap() {
    const list = $("off-map");
    list.replaceChildren();
    objects.forEach((o, i) => {
      if (stateAt(o, view.line).state === "off") {
        const li = el("li"); li.dataset.guid = o.guid; li.append(objectButton(i), el("span", " " + o.kind, "note")); list.append(li);
      }
    });
    if (!list.children.length) list.append(el("li", "none", "note"));
  }
  function drawObject() {
    const i = view.selected;
    $("object-none").hidden = i >= 0;
    $("object-detail").hidden = i < 0;
    if (i < 0) return;
    const o = objects[i], st = stateAt(o, view.line);
    $("object-name").textContent = o.name || "(no name)";
    const facts = $("object-facts");
    facts.replaceChildren();
    const where = st.state === "map"
      ? "x " + fmt(st.x) + " m, y " + fmt(st.y) + " m, z " + fmt(st.z) + " m, heading " + fmt(st.heading, 1) + "\u00b0" + (st.deleted ? " (deleted, awaiting the sweep)" : "")
      : st.state === "off" ? "stored, not on the map" : "not stored";
    const moves = o.samples.filter((s) => s.length > 2).length;
    for (const [k, v] of [["guid", o.guid], ["kind", o.kind], ["at line " + view.line, where], ["poses kept", moves]]) facts.append(el("dt", k), el("dd", v));
    const hist = $("object-history");
    hist.replaceChildren();
    // The world's own record of the object, and its moves from the events.
    const items = o.history.map((h) => [h[0], h[1]]);
    let movedShown = 0;
    const moved = data.event_kinds.indexOf("EntityMoved");
    for (let e = 0; e < eventCount && movedShown < 200; e++) {
      if (evObject[e] === i && evKind[e] === moved) { items.push([evLine[e], "moved (EntityMoved)"]); movedShown++; }
    }
    items.sort((a, b) => a[0] - b[0]);
    for (const [line, text] of items) {
      const li = el("li");
      const b = el("button", "line " + line, "object-link"); b.type = "button";
      b.addEventListener("click", () => setLine(line));
      li.append(b, document.createTextNode(": " + text));
      hist.append(li);
    }
    const body = $("object-properties").tBodies[0];
    body.replaceChildren();
    for (const [group, entries] of Object.entries(o.properties)) {
      for (const [key, value] of entries) {
        const tr = el("tr"); tr.append(el("td", group), el("td", key), el("td", typeof value === "string" ? value : JSON.stringify(value)));
        body.append(tr);
      }
    }
  }
  function select(i) {
    view.selected = i;
    drawMap(); drawObject();
  }

  // ---- Timeline --------------------------------------------------------------------------------
  const objectFilterSelect = $("object-filter");
  objects.forEach((o, i) => { const opt = el("option", objectLabel(i)); opt.value = String(i); objectFilterSelect.append(opt); });
  objectFilterSelect.addEventListener("change", () => { objectFilter = Number(objectFilterSelect.value); refilter(); });
  data.event_kinds.forEach((k, i) => {
    const label = el("label"), box = el("input");
    box.type = "checkbox"; box.checked = true; box.dataset.kind = k;
    box.addEventListener("change", () => { kindOn[i] = box.checked; refilter(); });
    label.append(box, document.createTextNode(" " + k + " (" + data.event_counts[i] + ")"));
    $("kind-filters").append(label);
  });
  const setAllKinds = (on) => {
    for (const box of $("kind-filters").querySelectorAll("input")) box.checked = on;
    kindOn.fill(on); refilter();
  };
  $("kinds-all").addEventListener("click", () => setAllKinds(true));
  $("kinds-none").addEventListener("click", () => setAllKinds(false));

  let filtered = new Int32Array(0);
  function refilter() {
    const keep = [];
    for (let e = 0; e < eventCount; e++) {
      if (!kindOn[evKind[e]]) continue;
      if (objectFilter !== -2 && evObject[e] !== objectFilter) continue;
      keep.push(e);
    }
    filtered = Int32Array.from(keep);
    drawEvents();
  }
  // The rows drawn: a window around the first matching event at or after the selected line.
  const BEFORE = 40, AFTER = 160;
  function drawEvents() {
    let lo = 0, hi = filtered.length;
    while (lo < hi) { const mid = (lo + hi) >> 1; if (evLine[filtered[mid]] < view.line) lo = mid + 1; else hi = mid; }
    const from = Math.max(0, lo - BEFORE), to = Math.min(filtered.length, lo + AFTER);
    const body = $("events").tBodies[0];
    const rows = [];
    for (let f = from; f < to; f++) {
      const e = filtered[f], line = evLine[e], who = evObject[e];
      const tr = el("tr");
      tr.dataset.event = String(e);
      if (line === view.line) tr.className = "current";
      if (e === view.selectedEvent) tr.classList.add("selected");
      tr.append(el("td", line), el("td", data.event_kinds[evKind[e]]), el("td", objectLabel(who)),
        el("td", e < evDetail.length ? evDetail[e] : "(details not kept: a page keeps those of the first 2 MiB)"));
      tr.addEventListener("click", () => {
        view.selectedEvent = e;
        if (who >= 0) view.selected = who;
        setLine(line);
      });
      rows.push(tr);
    }
    body.replaceChildren(...rows);
    $("event-range").textContent = filtered.length === 0
      ? "No event matches the filters."
      : "Showing " + (to - from) + " of " + filtered.length + " matching events (" + eventCount + " in all), around line " + view.line + ".";
  }

  // ---- Plots -----------------------------------------------------------------------------------
  function plot(id, series, opts) {
    const c = $(id), g = c.getContext("2d");
    const W = c.width, H = c.height, L = 40, R = 10, T = 10, B = 22;
    g.clearRect(0, 0, W, H);
    g.font = "11px sans-serif"; g.fillStyle = "#65707c";
    const x0 = opts.x0, x1 = opts.x1 === x0 ? x0 + 1 : opts.x1;
    const X = (x) => L + (x - x0) / (x1 - x0) * (W - L - R);
    g.strokeStyle = "#d6d9dd"; g.strokeRect(L, T, W - L - R, H - T - B);
    g.fillText(opts.xLabel(x0), L, H - 6);
    const end = opts.xLabel(x1); g.fillText(end, W - R - g.measureText(end).width, H - 6);
    if (!series.some((s) => s.points.length)) { g.fillText(opts.empty, L + 8, T + 18); return; }
    series.forEach((s, k) => {
      const vals = s.points.map((p) => p[1]).filter((v) => v !== null);
      let lo = s.min !== undefined ? s.min : Math.min(...vals), hi = s.max !== undefined ? s.max : Math.max(...vals);
      if (!vals.length) return;
      if (hi === lo) { hi = lo + 1; lo = lo - 1; }
      const Y = (v) => T + (1 - (v - lo) / (hi - lo)) * (H - T - B);
      g.strokeStyle = s.colour; g.lineWidth = 1.5; g.setLineDash(s.dash ? [4, 3] : []);
      g.beginPath();
      let prev = null;
      for (const [x, v] of s.points) {
        if (v === null) { prev = null; continue; }
        if (prev === null) g.moveTo(X(x), Y(v)); else if (s.step) { g.lineTo(X(x), Y(prev)); g.lineTo(X(x), Y(v)); } else g.lineTo(X(x), Y(v));
        prev = v;
      }
      if (prev !== null && s.step) g.lineTo(X(x1), Y(prev));
      g.stroke(); g.setLineDash([]);
      if (s.label) { g.fillStyle = s.colour; g.fillText(s.label(lo, hi), L + 6 + 120 * k, T + 12); }
    });
    if (opts.cursor !== null && opts.cursor !== undefined) {
      g.strokeStyle = "#1d232b"; g.lineWidth = 1; g.beginPath(); g.moveTo(X(opts.cursor), T); g.lineTo(X(opts.cursor), H - B); g.stroke();
    }
  }
  const lineAxis = { x0: 1, x1: lines, xLabel: (x) => "line " + x };
  function valueAt(list, col, line) { const i = lastAt(list, line); return i < 0 ? null : list[i][col]; }
  function drawPlots() {
    const L = view.line;
    const v = (col) => data.vitals.map((r) => [r[0], r[col]]);
    const vmax = Math.max(1, ...data.vitals.flatMap((r) => [r[2], r[4], r[6]].filter((x) => x !== null)));
    const names = [["health", 1, "#c8372d"], ["stamina", 3, "#d99a00"], ["mana", 5, "#1f6fd1"]];
    plot("plot-vitals", names.flatMap(([n, col, colour]) => [
      { points: v(col), colour, step: true, min: 0, max: vmax, label: () => n + " " + fmt(valueAt(data.vitals, col, L), 0) + "/" + fmt(valueAt(data.vitals, col + 1, L), 0) },
      { points: v(col + 1), colour, step: true, dash: true, min: 0, max: vmax },
    ]), { ...lineAxis, cursor: L, empty: "The session reports no vitals." });
    const s = (col) => data.stats.map((r) => [r[0], r[col]]);
    plot("plot-stats", [
      { points: s(1), colour: "#6b7785", step: true, label: (lo, hi) => "armour " + fmt(valueAt(data.stats, 1, L), 0) },
      { points: s(2), colour: "#8e44ad", step: true, label: () => "vitae " + fmt(valueAt(data.stats, 2, L), 3) },
      { points: s(3), colour: "#2e8b57", step: true, label: () => "total xp " + fmt(valueAt(data.stats, 3, L), 0) },
    ], { ...lineAxis, cursor: L, empty: "The session reports no statistics." });
    if (data.sky && data.sky.samples.length) {
      const sm = data.sky.samples, now = clockAt(L);
      plot("plot-sky", [
        { points: sm.map((p) => [p[0], p[2]]), colour: "#d99a00", min: 0, label: () => "direct light" },
        { points: sm.map((p) => [p[0], p[3]]), colour: "#1f6fd1", min: 0, label: () => "ambient light" },
      ], { x0: sm[0][0], x1: sm[sm.length - 1][0], xLabel: (x) => fmt(x, 0) + " s", cursor: now, empty: "" });
      $("sky-note").textContent = "(" + data.sky.region + ", world clock in seconds)";
    } else {
      plot("plot-sky", [], { x0: 0, x1: 1, xLabel: () => "", empty: data.sky_note || "No sky for this session." });
      $("sky-note").textContent = "";
    }
  }

  // ---- Scrubber --------------------------------------------------------------------------------
  const scrub = $("line");
  scrub.max = String(lines);
  function setLine(n) {
    view.line = Math.min(lines, Math.max(1, Math.round(n)));
    scrub.value = String(view.line);
    render();
  }
  function render() {
    const code = data.line_codes[view.line];
    const clock = clockAt(view.line);
    $("line-label").textContent = "line " + view.line + " / " + lines + "  " + (code >= 0 ? data.line_kinds[code] : "(blank)") +
      "  clock " + (clock === null ? "\u2013" : fmt(clock, 3) + " s");
    drawMap(); drawOffMap(); drawObject(); drawEvents(); drawPlots();
  }
  scrub.addEventListener("input", () => setLine(Number(scrub.value)));
  $("step-back").addEventListener("click", () => setLine(view.line - 1));
  $("step-forward").addEventListener("click", () => setLine(view.line + 1));
  let last = 0;
  function tick(t) {
    if (!view.playing) return;
    const rate = Number($("speed").value);
    const due = Math.floor((t - last) * rate / 1000);
    if (due >= 1) {
      last = t;
      setLine(view.line + due);
      if (view.line >= lines) { togglePlay(); return; }
    }
    requestAnimationFrame(tick);
  }
  function togglePlay() {
    view.playing = !view.playing;
    $("play").textContent = view.playing ? "\u23f8 Pause" : "\u25b6 Play";
    if (view.playing) {
      if (view.line >= lines) setLine(1);
      last = performance.now();
      requestAnimationFrame(tick);
    }
  }
  $("play").addEventListener("click", togglePlay);
  document.addEventListener("keydown", (e) => {
    if (e.target instanceof HTMLSelectElement || (e.target instanceof HTMLInputElement && e.target.type !== "range")) return;
    if (e.key === "ArrowLeft") { setLine(view.line - 1); e.preventDefault(); }
    else if (e.key === "ArrowRight") { setLine(view.line + 1); e.preventDefault(); }
    else if (e.key === " ") { togglePlay(); e.preventDefault(); }
  });

  // What the page shows, for tools and tests that look at it from outside.
  window.sorrelwickView = {
    get line() { return view.line; },
    markers: () => drawnMarkers.map(({ guid, kind, x, y, z, heading, deleted }) => ({ guid, kind, x, y, z, heading, deleted })),
    offMap: () => Array.from($("off-map").querySelectorAll("li[data-guid]"), (li) => li.dataset.guid),
    eventRows: () => Array.from($("events").tBodies[0].rows, (r) => Number(r.dataset.event)),
    matchingEvents: () => filtered.length,
  };

  fit();
  refilter();
  setLine(lines);
  requestAnimationFrame(() => {
    document.body.dataset.drawn = "1";
    performance.mark("drawn");
  });
  // ==== PROVISIONAL live mode (BEGIN) ==========================================================
  // A stand-in for the page's own live mode, so that the live server can be tried in a browser:
  // an empty world drawn as `reset` gives it and moved on by `apply`, with each object's track.
  // The page's full live mode replaces this whole block.
  function provisionalLive(doc) {
    const $ = (id) => document.getElementById(id);
    const COLOURS = { player: "#1f6fd1", creature: "#c8372d", item: "#d99a00", other: "#6b7785" };
    const canvas = $("map"), ctx = canvas.getContext("2d");
    const objects = new Map();  // guid -> {o, track: [[x, y] | null]}
    let line = 0, clock = null;
    $("source").textContent = doc.source + " (live)";
    document.title = doc.source + " \u2013 Sorrelwick live";
    for (const id of ["timeline", "plots"]) { const e = $(id); if (e) e.style.display = "none"; }
    function take(o) {
      const known = objects.get(o.guid);
      const entry = known || { o, track: [] };
      const p = o.position;
      const last = entry.track.length ? entry.track[entry.track.length - 1] : null;
      if (!p) entry.track.push(null);
      else if (!last || Math.hypot(p.x - last[0], p.y - last[1]) > 192) entry.track.push(null, [p.x, p.y]);
      else if (last[0] !== p.x || last[1] !== p.y) entry.track.push([p.x, p.y]);
      entry.o = o;
      objects.set(o.guid, entry);
    }
    function draw() {
      const placed = [...objects.values()].filter((e) => e.o.position);
      let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
      for (const e of placed) for (const t of e.track) if (t) { x0 = Math.min(x0, t[0]); x1 = Math.max(x1, t[0]); y0 = Math.min(y0, t[1]); y1 = Math.max(y1, t[1]); }
      if (!isFinite(x0)) { x0 = 0; y0 = 0; x1 = 192; y1 = 192; }
      const w = Math.max(x1 - x0, 48), h = Math.max(y1 - y0, 48);
      const scale = Math.min(canvas.width / (w * 1.3), canvas.height / (h * 1.3));
      const cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
      const sx = (x) => canvas.width / 2 + (x - cx) * scale, sy = (y) => canvas.height / 2 - (y - cy) * scale;
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.strokeStyle = "#e7e9ec"; ctx.lineWidth = 1; ctx.beginPath();
      for (let gx = Math.floor((cx - canvas.width / 2 / scale) / 24) * 24; sx(gx) < canvas.width; gx += 24) { ctx.moveTo(sx(gx), 0); ctx.lineTo(sx(gx), canvas.height); }
      for (let gy = Math.floor((cy - canvas.height / 2 / scale) / 24) * 24; sy(gy) > 0; gy += 24) { ctx.moveTo(0, sy(gy)); ctx.lineTo(canvas.width, sy(gy)); }
      ctx.stroke();
      ctx.font = "12px sans-serif";
      for (const e of placed) {
        ctx.strokeStyle = COLOURS[e.o.kind] + "88"; ctx.lineWidth = 1.5; ctx.beginPath();
        let pen = false;
        for (const t of e.track) { if (!t) { pen = false; continue; } if (pen) ctx.lineTo(sx(t[0]), sy(t[1])); else ctx.moveTo(sx(t[0]), sy(t[1])); pen = true; }
        ctx.stroke();
        const p = e.o.position;
        ctx.fillStyle = COLOURS[e.o.kind]; ctx.beginPath(); ctx.arc(sx(p.x), sy(p.y), 6, 0, 2 * Math.PI); ctx.fill();
        ctx.fillStyle = "#1d232b"; ctx.fillText(e.o.name || e.o.guid, sx(p.x) + 9, sy(p.y) - 6);
      }
      $("line-label").textContent = "line " + line + (clock === null ? "" : ", clock " + clock.toFixed(3) + " s");
      const off = $("off-map"); off.textContent = "";
      for (const e of objects.values()) if (!e.o.position) { const li = document.createElement("li"); li.textContent = (e.o.name || "(no name)") + " " + e.o.guid; off.append(li); }
      for (const id of ["play", "step-back", "step-forward", "line"]) { const e = $(id); if (e) e.style.display = "none"; }
      if ($("speed")) $("speed").closest("label").style.display = "none";
      document.body.dataset.drawn = "1";
    }
    window.sorrelwickView = {
      get line() { return line; },
      markers: () => [...objects.values()].filter((e) => e.o.position).map((e) => ({ guid: e.o.guid, x: e.o.position.x, y: e.o.position.y, kind: e.o.kind })),
      offMap: () => [...objects.values()].filter((e) => !e.o.position).map((e) => e.o.guid),
      live: {
        reset(state) { objects.clear(); line = state.line; clock = state.clock; state.objects.forEach(take); draw(); },
        apply(update) {
          line = update.line; clock = update.clock;
          update.objects.forEach(take);
          for (const g of update.removed) objects.delete(g);
          draw();
        },
      },
    };
    draw();
  }
  // ==== PROVISIONAL live mode (END) ============================================================
})();
