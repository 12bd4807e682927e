// SPDX-License-Identifier: MIT
// The session viewer. Reads the session document from the page (see docs/viewer.md), then draws
// the map, the timeline, the object panel and the plots for the selected input line. Text from
// the session only ever reaches the page through textContent, never as markup.
//
// Every object keeps its own track: the poses it had, each kept at the line it changed, so the
// state at any line is a binary search per object and opening the page at a line (#line=N) costs
// the same wherever the line is. A live page (document {"live": true}) starts empty and grows its
// tracks through window.sorrelwickView.live.
"use strict";
(function () {
  const raw = JSON.parse(document.getElementById("session-data").textContent);
  const live = raw.live === true;
  const data = Object.assign({
    lines: 0, messages: 0, controls: 0, line_kinds: [], line_codes: [], clock: [], event_kinds: [], event_counts: [],
    events: { line_steps: [], kinds: [], objects: [], details: [] }, steps: [], landblocks: [], objects: [], vitals: [], stats: [],
    sky: null, sky_note: "", summary: null,
  }, raw);
  const $ = (id) => document.getElementById(id);
  const LANDBLOCK = 192, CELL = 24;
  const TRAIL = 400;  // poses drawn behind each object
  const COLOURS = { player: "#1f6fd1", creature: "#c8372d", item: "#d99a00", other: "#6b7785" };
  let lines = Math.max(1, data.lines);
  const objects = data.objects;
  const byGuid = new Map(objects.map((o, i) => [o.guid, i]));
  // A track on the page gives each entry's line and x, y, z as the step from the entry before
  // (the sums are exact: the steps are differences of single-precision values); here they are
  // made whole again, once.
  function absolute(track) {
    let line = 0, x = 0, y = 0, z = 0;
    for (const s of track) {
      line += s[0]; s[0] = line;
      if (s.length > 2) { x += s[1]; y += s[2]; z += s[3]; s[1] = x; s[2] = y; s[3] = z; }
    }
  }
  for (const o of objects) { absolute(o.samples); if (o.simulated) absolute(o.simulated); }
  // The events, from their columns: line, kind, object (-1: none) and, for the first ones, the
  // event's JSON text.
  const eventCount = data.events.kinds.length;
  const evLine = new Int32Array(eventCount), evKind = new Int32Array(data.events.kinds);
  const evObject = new Int32Array(data.events.objects), evDetail = data.events.details;
  const steps = data.events.line_steps;
  for (let e = 0, line = 0; e < eventCount; e++) { line += steps[e]; evLine[e] = line; }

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
  // What the track entry `s` says at `line`: {state: "absent" | "off" | "map", x, y, z, heading,
  // deleted}. A run entry (11 elements) is its first pose and n more, `every` lines apart, each
  // (dx, dy, dz) on from the last: the pose at the line is the last of them at or before it.
  function poseOf(s, line) {
    if (!s) return { state: "absent" };
    if (s.length === 2) return { state: s[1] === 0 ? "absent" : "off", since: s[0] };
    if (s.length === 11) {
      const k = Math.max(0, Math.min(s[6], Math.floor((line - s[0]) / s[7])));
      return { state: "map", x: s[1] + k * s[8], y: s[2] + k * s[9], z: s[3] + k * s[10], heading: s[4], deleted: s[5] === 1, since: s[0] + k * s[7] };
    }
    return { state: "map", x: s[1], y: s[2], z: s[3], heading: s[4], deleted: s.length > 5 && s[5] === 1, since: s[0] };
  }
  // Where object `o` is after `line` (for the player: where the server last put it).
  const stateAt = (o, line) => poseOf(o.samples[lastAt(o.samples, line)], line);
  // The player's locally simulated pose after `line`.
  function simulatedAt(o, line) {
    if (!o.simulated) return null;
    const s = poseOf(o.simulated[lastAt(o.simulated, line)], line);
    return s.state === "map" ? s : null;
  }
  const posesIn = (s) => (s.length === 11 ? s[6] + 1 : s.length > 2 ? 1 : 0);

  // How a line's kind reads in the line label.
  const LINE_KINDS = { header: "header", clock: "clock set", tick: "sweep", step: "physics step", seed_player: "player seeded" };

  // ---- Summary -------------------------------------------------------------------------------
  $("source").textContent = data.source;
  document.title = data.source + " \u2013 Sorrelwick session";
  function drawCounts() {
    const clocks = data.clock.map((c) => c[1]);
    const duration = clocks.length ? Math.max(...clocks) - Math.min(...clocks) : null;
    const counts = live ? [
      ["live", "following " + data.source], ["lines", data.lines], ["objects", objects.length],
      ["stored now", objects.filter((o) => stateAt(o, lines).state !== "absent").length],
    ] : [
      ["lines", data.lines], ["messages", data.messages], ["control lines", data.controls],
      ["events", data.event_counts.reduce((a, b) => a + b, 0)], ["objects", objects.length],
      ["stored at the end", data.summary ? data.summary.entities : "\u2013"],
      ["duration", duration === null ? "no clock" : fmt(duration, 3) + " s of world clock"],
      ["player", data.summary && data.summary.player ? data.summary.player.name + " " + data.summary.player.guid : "unknown"],
    ];
    $("counts").replaceChildren(...counts.map(([k, v]) => { const d = el("div"); d.append(el("dt", k), el("dd", v)); return d; }));
  }
  drawCounts();
  data.event_kinds.forEach((k, i) => $("event-counts").append(el("span", k + " " + data.event_counts[i], "chip")));

  // ---- State ---------------------------------------------------------------------------------
  const view = { line: lines, selected: -1, selectedEvent: -1, playing: false };
  const kindOn = data.event_kinds.map(() => true);
  let objectFilter = -2;  // -2 all, -1 events about no object, else an object index

  // ---- Map -----------------------------------------------------------------------------------
  const canvas = $("map"), ctx = canvas.getContext("2d");
  let cam = { cx: 0, cy: 0, scale: 4 };  // world metres at the centre, pixels per metre
  let drawnMarkers = [], drawnLabels = [];
  // The span of the objects on the map at `line` (the player's simulated pose too); of every pose
  // the session has when none is on the map then.
  function extent(line) {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    const add = (x, y) => { x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y); };
    for (const o of objects) {
      const st = stateAt(o, line), sim = simulatedAt(o, line);
      if (st.state === "map") add(st.x, st.y);
      if (sim) add(sim.x, sim.y);
    }
    if (!isFinite(x0)) {
      for (const o of objects) for (const s of o.samples) if (s.length > 2) { const e = poseOf(s, Infinity); add(s[1], s[2]); add(e.x, e.y); }
    }
    return isFinite(x0) ? { x0, y0, x1, y1 } : { x0: 0, y0: 0, x1: LANDBLOCK, y1: LANDBLOCK };
  }
  // Fits the map to what is on it at the chosen line.
  function fit() {
    const e = extent(view.line);
    const w = Math.max(e.x1 - e.x0, 2 * CELL), h = Math.max(e.y1 - e.y0, 2 * CELL);
    cam.cx = (e.x0 + e.x1) / 2; cam.cy = (e.y0 + e.y1) / 2;
    cam.scale = Math.min(canvas.width / (w * 1.25), canvas.height / (h * 1.25));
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

  function drawArrow(px, py, r, heading, fill) {
    const rad = heading * Math.PI / 180, dx = Math.sin(rad), dy = -Math.cos(rad);
    ctx.beginPath();
    ctx.moveTo(px + dx * r * 1.8, py + dy * r * 1.8);
    ctx.lineTo(px - dx * r + dy * r, py - dy * r - dx * r);
    ctx.lineTo(px - dx * r * 0.4, py - dy * r * 0.4);
    ctx.lineTo(px - dx * r - dy * r, py - dy * r + dx * r);
    ctx.closePath();
    if (fill) ctx.fill(); else ctx.stroke();
  }

  // Labels go where they overlap no other label, no marker and no edge: to the right of the
  // marker, else left, above or below; a label with no free place is left out (the selected
  // object and the player are placed first, so theirs are the last to go).
  function placeLabels(wanted) {
    const placed = [], pad = 3, h = 13;
    // Every marker is an obstacle, the player's simulated arrow too.
    const boxes = [];
    for (const m of drawnMarkers) {
      const r = m.kind === "player" ? 9 : 6;
      boxes.push({ x: m.px - r, y: m.py - r, w: 2 * r, h: 2 * r });
      if (m.simulatedAt) boxes.push({ x: m.simulatedAt[0] - r, y: m.simulatedAt[1] - r, w: 2 * r, h: 2 * r });
    }
    const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    ctx.font = "11px sans-serif";
    for (const l of wanted) {
      if (placed.length >= 400) break;
      const w = Math.ceil(ctx.measureText(l.text).width) + 2, r = l.r + pad;
      const spots = [[l.px + r, l.py - h / 2], [l.px - r - w, l.py - h / 2], [l.px - w / 2, l.py - r - h], [l.px - w / 2, l.py + r]];
      for (const [x, y] of spots) {
        const box = { x, y, w, h };
        if (x < 2 || y < 2 || x + w > canvas.width - 2 || y + h > canvas.height - 30) continue;
        if (placed.some((p) => overlaps(p, box))) continue;
        if (boxes.some((b) => overlaps(b, box))) continue;
        placed.push({ ...box, guid: l.guid, text: l.text });
        break;
      }
    }
    ctx.fillStyle = "#1d232b"; ctx.textBaseline = "middle";
    for (const p of placed) ctx.fillText(p.text, p.x + 1, p.y + h / 2);
    ctx.textBaseline = "alphabetic";
    return placed;
  }

  // Walks the trail of `o` up to `line`, its last poses: `start` where a piece begins, `next` for
  // each pose that continues it. A trail starts afresh where its object first appears or comes
  // back on the map, and where it jumps more than a landblock from one pose to the next (a
  // teleport, not a walk).
  function walkTrail(o, line, start, next) {
    const at = lastAt(o.samples, line);
    let px = 0, py = 0, on = false;
    const to = (x, y) => {
      if (!on || Math.hypot(x - px, y - py) > LANDBLOCK) start(x, y); else next(x, y);
      px = x; py = y; on = true;
    };
    for (let k = Math.max(0, at - TRAIL); k <= at; k++) {
      const s = o.samples[k];
      if (s.length <= 2) { on = false; continue; }
      to(s[1], s[2]);
      if (s.length === 11) { const e = poseOf(s, line); to(e.x, e.y); }
    }
  }

  function drawMap() {
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    drawGrid();
    const line = view.line;
    // Trails: the last poses up to this line.
    ctx.lineWidth = 1.5;
    objects.forEach((o, i) => {
      let n = 0;
      ctx.beginPath();
      // (Inline screen coordinates: a trail has hundreds of poses, and no array is made per pose.)
      const hw = canvas.width / 2, hh = canvas.height / 2, k = cam.scale, cx = cam.cx, cy = cam.cy;
      walkTrail(o, line, (x, y) => ctx.moveTo(hw + (x - cx) * k, hh - (y - cy) * k),
        (x, y) => { ctx.lineTo(hw + (x - cx) * k, hh - (y - cy) * k); n++; });
      if (n > 0) {
        ctx.strokeStyle = COLOURS[o.kind] + (i === view.selected ? "" : "66");
        ctx.stroke();
      }
    });
    // Markers at this line, the player last so that it is on top.
    drawnMarkers = [];
    const wanted = [];
    const order = objects.map((o, i) => i).sort((a, b) => (objects[a].kind === "player") - (objects[b].kind === "player"));
    for (const i of order) {
      const o = objects[i], st = stateAt(o, line);
      if (st.state !== "map") continue;
      const [px, py] = toScreen(st.x, st.y);
      const marker = { index: i, guid: o.guid, kind: o.kind, x: st.x, y: st.y, z: st.z, heading: st.heading, deleted: st.deleted, px, py };
      const r = o.kind === "player" ? 7 : 5;
      ctx.fillStyle = COLOURS[o.kind]; ctx.strokeStyle = COLOURS[o.kind];
      if (o.kind === "player") {
        // Where the local simulation has the player, when that is not where the server put it:
        // a hollow arrow, tied to the server's pose by a dashed line.
        const sim = simulatedAt(o, line);
        if (sim && (sim.x !== st.x || sim.y !== st.y || sim.z !== st.z)) {
          const [sx, sy] = toScreen(sim.x, sim.y);
          ctx.lineWidth = 1; ctx.setLineDash([3, 3]);
          ctx.beginPath(); ctx.moveTo(px, py); ctx.lineTo(sx, sy); ctx.stroke();
          ctx.setLineDash([]); ctx.lineWidth = 1.5;
          drawArrow(sx, sy, r, sim.heading, false);
          marker.simulated = { x: sim.x, y: sim.y, z: sim.z, heading: sim.heading };
          marker.simulatedAt = [sx, sy];
          wanted.push({ px: sx, py: sy, r, guid: o.guid, text: "simulated", rank: 1 });
        }
        drawArrow(px, py, r, st.heading, true);
      } else {
        const rad = st.heading * Math.PI / 180, dx = Math.sin(rad), dy = -Math.cos(rad);
        ctx.beginPath(); ctx.arc(px, py, r, 0, 2 * Math.PI);
        if (st.deleted) { ctx.lineWidth = 2; ctx.stroke(); } else ctx.fill();
        ctx.lineWidth = 1.5; ctx.beginPath(); ctx.moveTo(px, py); ctx.lineTo(px + dx * r * 2, py + dy * r * 2); ctx.stroke();
      }
      if (i === view.selected) {
        ctx.strokeStyle = "#1d232b"; ctx.lineWidth = 2;
        ctx.beginPath(); ctx.arc(px, py, r + 5, 0, 2 * Math.PI); ctx.stroke();
      }
      drawnMarkers.push(marker);
      if (cam.scale >= 3 || i === view.selected || o.kind === "player") {
        const rank = i === view.selected ? 0 : o.kind === "player" ? 1 : 2;
        wanted.push({ px, py, r: i === view.selected ? r + 7 : r + 4, guid: o.guid, text: o.name || o.guid, rank });
      }
    }
    wanted.sort((a, b) => a.rank - b.rank);
    drawnLabels = placeLabels(wanted);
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
    const items = [];
    objects.forEach((o, i) => {
      if (stateAt(o, view.line).state === "off") {
        const li = el("li"); li.dataset.guid = o.guid; li.append(objectButton(i), el("span", " " + o.kind, "note")); items.push(li);
      }
    });
    if (!items.length) items.push(el("li", "none", "note"));
    list.replaceChildren(...items);
  }
  const where = (st) => "x " + fmt(st.x) + " m, y " + fmt(st.y) + " m, z " + fmt(st.z) + " m, heading " + fmt(st.heading, 1) + "\u00b0";
  function drawObject() {
    const i = view.selected;
    $("object-none").hidden = i >= 0;
    $("object-detail").hidden = i < 0;
    if (i < 0) return;
    const o = objects[i], st = stateAt(o, view.line);
    $("object-name").textContent = o.name || "(no name)";
    const facts = $("object-facts");
    facts.replaceChildren();
    const at = st.state === "map" ? where(st) + (st.deleted ? " (deleted, awaiting the sweep)" : "")
      : st.state === "off" ? "stored, not on the map" : "not stored";
    const moves = o.samples.reduce((n, s) => n + posesIn(s), 0);
    const rows = [["guid", o.guid], ["kind", o.kind], [(o.kind === "player" ? "server's pose at line " : "at line ") + view.line, at]];
    if (o.kind === "player") {
      const sim = simulatedAt(o, view.line);
      rows.push(["simulated pose", sim && (sim.x !== st.x || sim.y !== st.y || sim.z !== st.z) ? where(sim) : "the server's"]);
    }
    rows.push(["poses kept", moves]);
    for (const [k, v] of rows) facts.append(el("dt", k), el("dd", v));
    const hist = $("object-history");
    hist.replaceChildren();
    // The world's own record of the object, and its moves from the events.
    const items = (o.history || []).map((h) => [h[0], h[1]]);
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
    for (const [group, entries] of Object.entries(o.properties || {})) {
      for (const [key, value] of entries) {
        const tr = el("tr"); tr.append(el("td", group), el("td", key), el("td", typeof value === "string" ? value : JSON.stringify(value)));
        body.append(tr);
      }
    }
  }
  function select(i) {
    view.selected = i;
    drawMap(); drawObject();
    noteHash();
  }

  // ---- Timeline --------------------------------------------------------------------------------
  const objectFilterSelect = $("object-filter");
  objectFilterSelect.append(...objects.map((o, i) => { const opt = el("option", objectLabel(i)); opt.value = String(i); return opt; }));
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
    const keep = new Int32Array(eventCount);
    let n = 0;
    for (let e = 0; e < eventCount; e++) {
      if (!kindOn[evKind[e]]) continue;
      if (objectFilter !== -2 && evObject[e] !== objectFilter) continue;
      keep[n++] = e;
    }
    filtered = keep.subarray(0, n);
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
    const step = data.steps[lastAt(data.steps, view.line)];
    const moved = step && step[0] === view.line
      ? " The physics step at this line moved " + step[1] + (step[1] === 1 ? " body" : " bodies") + " (RuntimeBodyChanged, one per body: their poses are on the map, not in this list)."
      : "";
    $("event-range").textContent = live ? "A live page shows positions only; the events are in the session."
      : (filtered.length === 0 ? "No event matches the filters." : "Showing " + (to - from) + " of " + filtered.length +
        " matching events (" + eventCount + " listed), around line " + view.line + ".") + moved;
  }

  // ---- Plots -----------------------------------------------------------------------------------
  // Every plot shares one time axis: the session's input lines, from the first to the last, with
  // the world clock under the line numbers where the session sets it. Each panel has its own value
  // axis; a pointer over a plot shows the exact values at the line under it.
  const PLOT_L = 72, PLOT_R = 16, PLOT_T = 8, PLOT_B = 34;
  // Round steps for an axis from `lo` to `hi` with about `count` ticks.
  function ticks(lo, hi, count) {
    if (!(hi > lo)) return [lo];
    const raw = (hi - lo) / count, mag = 10 ** Math.floor(Math.log10(raw));
    const step = [1, 2, 2.5, 5, 10].map((k) => k * mag).find((s) => s >= raw) || 10 * mag;
    const out = [];
    for (let v = Math.ceil(lo / step) * step; v <= hi + step * 1e-9 && out.length < 50; v += step) out.push(Math.abs(v) < step * 1e-9 ? 0 : v);
    return out;
  }
  // A tick's value, with as many digits as the ticks' spacing needs to tell them apart.
  const tickText = (v, step) => {
    const digits = Math.max(0, Math.min(6, -Math.floor(Math.log10(step) + 1e-9)));
    return v.toLocaleString("en-US", { minimumFractionDigits: digits, maximumFractionDigits: digits });
  };
  const tickStep = (list) => (list.length > 1 ? list[1] - list[0] : 1);
  // A canvas sized to its box on the screen, in device pixels, so text stays crisp.
  function sized(c) {
    const r = c.getBoundingClientRect(), k = window.devicePixelRatio || 1;
    const w = Math.max(200, Math.round(r.width)), h = Math.max(120, Math.round(r.height));
    if (c.width !== Math.round(w * k) || c.height !== Math.round(h * k)) { c.width = Math.round(w * k); c.height = Math.round(h * k); }
    const g = c.getContext("2d");
    g.setTransform(k, 0, 0, k, 0, 0);
    return { g, W: w, H: h };
  }
  const plots = {};
  // `panels`: [{series: [{points: [[line, value]...], colour, dash, name, digits}], lo, hi}], stacked.
  function plot(id, panels, empty) {
    const c = $(id), { g, W, H } = sized(c);
    plots[id] = { panels, W, H };
    g.clearRect(0, 0, W, H);
    g.font = "11px sans-serif";
    const x0 = 1, x1 = Math.max(2, lines);
    const X = (x) => PLOT_L + (x - x0) / (x1 - x0) * (W - PLOT_L - PLOT_R);
    const gap = 8, ph = (H - PLOT_T - PLOT_B - gap * (panels.length - 1)) / Math.max(1, panels.length);
    // The shared time axis: line numbers, and the clock under them.
    g.fillStyle = "#65707c"; g.strokeStyle = "#d6d9dd"; g.lineWidth = 1;
    g.textAlign = "center";
    const xticks = ticks(x0, x1, Math.max(2, Math.floor((W - PLOT_L - PLOT_R) / 120))).filter((t) => Number.isInteger(t));
    // A label kept whole inside the plot's width, however near an edge its tick is.
    const inside = (text, x) => { const w = g.measureText(text).width / 2; return Math.min(Math.max(x, w + 2), W - w - 2); };
    for (const t of xticks) {
      const x = Math.round(X(t)) + 0.5;
      g.beginPath(); g.moveTo(x, PLOT_T); g.lineTo(x, H - PLOT_B + 3); g.stroke();
      const text = "line " + t.toLocaleString("en-US");
      g.fillText(text, inside(text, x), H - PLOT_B + 14);
      const clock = clockAt(t);
      if (clock !== null) { const c = fmt(clock, 1) + " s"; g.fillText(c, inside(c, x), H - PLOT_B + 27); }
    }
    g.textAlign = "left";
    if (!panels.some((p) => p.series.some((s) => s.points.length))) {
      g.fillStyle = "#65707c"; g.fillText(empty, PLOT_L + 8, PLOT_T + 18);
      return;
    }
    panels.forEach((p, k) => {
      const top = PLOT_T + k * (ph + gap), bottom = top + ph;
      const vals = p.series.flatMap((s) => s.points.map((q) => q[1])).filter((v) => v !== null && isFinite(v));
      let lo = p.lo !== undefined ? p.lo : Math.min(...vals), hi = p.hi !== undefined ? p.hi : Math.max(...vals);
      if (!vals.length) { lo = 0; hi = 1; }
      if (hi === lo) { hi = lo + 1; lo = lo - 1; }
      p.Y = (v) => bottom - (v - lo) / (hi - lo) * ph;
      p.top = top; p.bottom = bottom;
      g.strokeStyle = "#d6d9dd"; g.strokeRect(PLOT_L + 0.5, top + 0.5, W - PLOT_L - PLOT_R, ph);
      g.fillStyle = "#65707c"; g.textAlign = "right"; g.textBaseline = "middle";
      const yticks = ticks(lo, hi, Math.max(2, Math.floor(ph / 28)));
      for (const v of yticks) {
        const y = Math.round(p.Y(v)) + 0.5;
        g.strokeStyle = "#eef0f2"; g.beginPath(); g.moveTo(PLOT_L + 1, y); g.lineTo(W - PLOT_R, y); g.stroke();
        g.fillText(tickText(v, tickStep(yticks)), PLOT_L - 6, y);
      }
      g.textAlign = "left"; g.textBaseline = "alphabetic";
      let legend = PLOT_L + 6;
      for (const s of p.series) {
        g.strokeStyle = s.colour; g.lineWidth = 1.5; g.setLineDash(s.dash ? [4, 3] : []);
        g.beginPath();
        let prev = null;
        for (const [x, v] of s.points) {
          if (v === null) { prev = null; continue; }
          if (prev === null) g.moveTo(X(x), p.Y(v)); else if (s.smooth) g.lineTo(X(x), p.Y(v)); else { g.lineTo(X(x), p.Y(prev)); g.lineTo(X(x), p.Y(v)); }
          prev = v;
        }
        if (prev !== null && !s.smooth) g.lineTo(X(x1), p.Y(prev));
        g.stroke(); g.setLineDash([]);
        if (s.name) { g.fillStyle = s.colour; g.fillText(s.name, legend, top + 13); legend += g.measureText(s.name).width + 14; }
      }
    });
    const cx = X(view.line);
    g.strokeStyle = "#1d232b"; g.lineWidth = 1; g.beginPath(); g.moveTo(cx, PLOT_T); g.lineTo(cx, H - PLOT_B); g.stroke();
  }
  // The value of a series at `line`: its last point at or before the line.
  const seriesAt = (s, line) => { const i = lastAt(s.points, line); return i < 0 ? null : s.points[i][1]; };
  const tip = $("plot-tip");
  function showTip(e) {
    const c = e.currentTarget, p = plots[c.id];
    if (!p) return;
    const r = c.getBoundingClientRect(), px = e.clientX - r.left;
    const x0 = 1, x1 = Math.max(2, lines);
    const line = Math.min(lines, Math.max(1, Math.round(x0 + (px - PLOT_L) / (p.W - PLOT_L - PLOT_R) * (x1 - x0))));
    const clock = clockAt(line);
    const rows = [el("div", "line " + line + (clock === null ? "" : " \u00b7 " + fmt(clock, 3) + " s"), "tip-head")];
    for (const panel of p.panels) for (const s of panel.series) {
      if (!s.name) continue;
      const v = seriesAt(s, line);
      rows.push(el("div", s.name + ": " + (v === null ? "\u2013" : s.digits === undefined ? String(v) : Number(v).toFixed(s.digits))));
    }
    tip.replaceChildren(...rows);
    tip.hidden = false;
    const host = tip.offsetParent ? tip.offsetParent.getBoundingClientRect() : { left: 0, top: 0 };
    const left = Math.min(e.clientX - host.left + 12, document.documentElement.clientWidth - host.left - tip.offsetWidth - 8);
    tip.style.left = Math.max(0, left) + "px";
    tip.style.top = (e.clientY - host.top + 12) + "px";
    tip.dataset.line = String(line);
  }
  for (const id of ["plot-vitals", "plot-stats", "plot-sky"]) {
    $(id).addEventListener("mousemove", showTip);
    $(id).addEventListener("mouseleave", () => { tip.hidden = true; });
  }
  function drawPlots() {
    const v = (col) => data.vitals.map((r) => [r[0], r[col]]);
    const vmax = Math.max(1, ...data.vitals.flatMap((r) => r.slice(1).filter((x) => x !== null)));
    const names = [["health", 1, "#c8372d"], ["stamina", 3, "#d99a00"], ["mana", 5, "#1f6fd1"]];
    plot("plot-vitals", [{ lo: 0, hi: vmax, series: names.flatMap(([n, col, colour]) => [
      { points: v(col), colour, name: n },
      { points: v(col + 1), colour, dash: true, name: "max " + n },
    ]) }], "The session reports no vitals.");
    const s = (col) => data.stats.map((r) => [r[0], r[col]]);
    plot("plot-stats", [
      { series: [{ points: s(1), colour: "#6b7785", name: "armour" }] },
      { series: [{ points: s(2), colour: "#8e44ad", name: "vitae" }] },
      { series: [{ points: s(3), colour: "#2e8b57", name: "total xp" }] },
    ], "The session reports no statistics.");
    if (data.sky && data.sky.samples.length) {
      const sm = data.sky.samples;
      plot("plot-sky", [{ lo: 0, series: [
        { points: sm.map((p) => [p[0], p[3]]), colour: "#d99a00", name: "direct light", digits: 4 },
        { points: sm.map((p) => [p[0], p[4]]), colour: "#1f6fd1", name: "ambient light", digits: 4 },
      ] }, { lo: 0, hi: 1, series: [{ points: sm.map((p) => [p[0], p[2]]), colour: "#65707c", name: "time of day", digits: 4 }] }], "");
      $("sky-note").textContent = "(" + data.sky.region + ")";
    } else {
      plot("plot-sky", [], data.sky_note || "No sky for this session.");
      $("sky-note").textContent = "";
    }
  }

  // ---- The address: #line=N&object=0x... -------------------------------------------------------
  function readHash() {
    const params = new URLSearchParams(location.hash.replace(/^#/, ""));
    const line = Number(params.get("line"));
    const guid = params.get("object");
    return { line: Number.isInteger(line) && line >= 1 ? line : null, object: guid !== null && byGuid.has(guid) ? byGuid.get(guid) : null };
  }
  let hashTimer = 0;
  // The address follows the line and the selection, without a history entry per change, and no
  // more often than a browser allows while the page plays.
  function noteHash() {
    if (hashTimer) return;
    hashTimer = setTimeout(() => {
      hashTimer = 0;
      const text = "#line=" + view.line + (view.selected >= 0 ? "&object=" + objects[view.selected].guid : "");
      if (location.hash !== text) history.replaceState(null, "", text);
    }, 100);
  }
  window.addEventListener("hashchange", () => {
    const h = readHash();
    if (h.object !== null) view.selected = h.object;
    if (h.line !== null) setLine(h.line); else render();
  });

  // ---- Scrubber --------------------------------------------------------------------------------
  const scrub = $("line");
  scrub.max = String(lines);
  function setLine(n) {
    view.line = Math.min(lines, Math.max(1, Math.round(n)));
    scrub.value = String(view.line);
    render();
    noteHash();
  }
  function lineLabel() {
    const code = data.line_codes[view.line];
    const kind = code === undefined ? null : code >= 0 ? (LINE_KINDS[data.line_kinds[code]] || data.line_kinds[code]) : "(blank)";
    const clock = clockAt(view.line);
    const head = "line " + view.line + " / " + lines;
    if (kind === "clock set") return head + " \u00b7 clock set to " + fmt(clock, 3) + " s";
    return head + (kind === null ? "" : " \u00b7 " + kind) + " \u00b7 " + (clock === null ? "no clock yet" : "world clock " + fmt(clock, 3) + " s");
  }
  function render() {
    $("line-label").textContent = lineLabel();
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
  let resizeTimer = 0;
  window.addEventListener("resize", () => { clearTimeout(resizeTimer); resizeTimer = setTimeout(drawPlots, 100); });

  // ---- Live: a world watched as it runs ----------------------------------------------------------
  // An object as the live state gives it, made a sample of its track.
  function liveSample(line, position) {
    return position === null || position === undefined ? [line, 1]
      : [line, position.x, position.y, position.z, position.heading];
  }
  function liveObject(o) {
    let i = byGuid.get(o.guid);
    if (i === undefined) {
      i = objects.length;
      objects.push({ guid: o.guid, name: o.name || "", kind: o.kind || "other", samples: [], history: [], properties: {} });
      byGuid.set(o.guid, i);
      const opt = el("option", objectLabel(i)); opt.value = String(i); objectFilterSelect.append(opt);
    }
    const obj = objects[i];
    obj.name = o.name || obj.name; obj.kind = o.kind || obj.kind;
    return obj;
  }
  // Adds a sample at `line`, in place of one already there for the same line.
  function push(obj, s) {
    const tail = obj.samples[obj.samples.length - 1];
    if (tail && tail[0] === s[0]) obj.samples[obj.samples.length - 1] = s;
    else if (!tail || tail[0] < s[0]) obj.samples.push(s);
  }
  function liveLine(line, clock) {
    const following = view.line >= lines;
    lines = Math.max(1, line);
    data.lines = line;
    scrub.max = String(lines);
    if (clock !== null && clock !== undefined && clockAt(line) !== clock) data.clock.push([line, clock]);
    return following;
  }
  let frame = 0;  // a drawing of the live page is due at the next frame
  function flush() {
    if (!frame) return;
    cancelAnimationFrame(frame);
    frame = 0;
    drawCounts();
    render();
  }
  let fitted = false;  // the map is fitted to the first world with objects, then left as the user moves it
  const liveApi = {
    // Draws the world exactly as `state` gives it: the tracks start again from it.
    reset(state) {
      objectFilterSelect.replaceChildren(objectFilterSelect.options[0], objectFilterSelect.options[1]);
      // The selection survives a reset when its object is still there.
      const selected = view.selected >= 0 ? objects[view.selected].guid : null;
      objects.length = 0; byGuid.clear(); data.clock.length = 0;
      view.selected = -1;
      liveLine(state.line, state.clock);
      for (const o of state.objects) push(liveObject(o), liveSample(state.line, o.position));
      if (selected !== null && byGuid.has(selected)) view.selected = byGuid.get(selected);
      drawCounts();
      if (!fitted) { fit(); fitted = objects.length > 0; }
      setLine(lines);
    },
    // One applied line (or the last of a batch): its objects join their tracks, the removed leave.
    apply(update) {
      const following = liveLine(update.line, update.clock);
      for (const o of update.objects) push(liveObject(o), liveSample(update.line, o.position));
      for (const guid of update.removed || []) {
        const i = byGuid.get(guid);
        if (i !== undefined) push(objects[i], [update.line, 0]);
      }
      // Lines may come faster than the screen redraws: the page draws once per frame, at the
      // newest line it has.
      if (following) { view.line = lines; scrub.value = String(lines); noteHash(); }
      if (!frame) frame = requestAnimationFrame(flush);
    },
  };

  // What the page shows, for tools and tests that look at it from outside.
  window.sorrelwickView = {
    get line() { flush(); return view.line; },
    get lines() { return lines; },
    get selected() { return view.selected >= 0 ? objects[view.selected].guid : null; },
    markers: () => flush() || drawnMarkers.map(({ guid, kind, x, y, z, heading, deleted, simulated }) =>
      (simulated ? { guid, kind, x, y, z, heading, deleted, simulated } : { guid, kind, x, y, z, heading, deleted })),
    // Each object's trail as drawn: its unbroken pieces, each a list of [x, y] in world metres.
    trails: () => Object.fromEntries(objects.map((o) => {
      const pieces = [];
      walkTrail(o, view.line, (x, y) => pieces.push([[x, y]]), (x, y) => pieces[pieces.length - 1].push([x, y]));
      return [o.guid, pieces.filter((p) => p.length > 1)];
    }).filter(([, pieces]) => pieces.length > 0)),
    labels: () => flush() || drawnLabels.map(({ guid, text, x, y, w, h }) => ({ guid, text, x, y, w, h })),
    mapSize: () => ({ width: canvas.width, height: canvas.height }),
    offMap: () => flush() || Array.from($("off-map").querySelectorAll("li[data-guid]"), (li) => li.dataset.guid),
    eventRows: () => Array.from($("events").tBodies[0].rows, (r) => Number(r.dataset.event)),
    matchingEvents: () => filtered.length,
    live: live ? { reset: liveApi.reset, apply: liveApi.apply } : undefined,
  };

  const start = readHash();
  if (start.line !== null) view.line = Math.min(lines, start.line);
  if (start.object !== null) view.selected = start.object;
  fit();
  refilter();
  setLine(view.line);
  requestAnimationFrame(() => {
    document.body.dataset.drawn = "1";
    performance.mark("drawn");
  });
})();
