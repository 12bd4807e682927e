// SPDX-License-Identifier: MIT
// The live page's client: follows the server that handed out the page. It fetches the world as it
// stands (/state.json) and draws it, then follows the event stream (/events): the stream opens with
// the state as it stands when it subscribed (drawn again, so that no change between the two is
// lost) and then brings one message per applied line (or one for several, when lines come faster
// than the page reads them). After a lost connection the browser reconnects by itself, and the
// page starts again from the state. A token in the page's own URL goes with every request.
"use strict";
(function () {
  const view = window.sorrelwickView;
  if (!view || !view.live) return;
  const token = new URLSearchParams(location.search).get("token");
  const url = (path) => (token === null ? path : path + "?token=" + encodeURIComponent(token));
  const status = { connected: false, line: null, messages: 0, resets: 0, error: null };
  window.sorrelwickLive = status;

  function reset(state) {
    status.line = state.line;
    status.resets++;
    view.live.reset(state);
  }

  function connect() {
    fetch(url("/state.json"), { cache: "no-store" })
      .then((r) => (r.ok ? r.json() : Promise.reject(new Error("/state.json: " + r.status))))
      .then((state) => {
        reset(state);
        follow();
      })
      .catch((e) => {
        status.error = String(e);
        setTimeout(connect, 1000);
      });
  }

  function follow() {
    const events = new EventSource(url("/events"));
    events.addEventListener("state", (e) => reset(JSON.parse(e.data)));
    events.onmessage = (e) => {
      const update = JSON.parse(e.data);
      status.line = update.line;
      status.messages++;
      view.live.apply(update);
    };
    events.onopen = () => { status.connected = true; status.error = null; };
    events.onerror = () => { status.connected = false; };
  }

  connect();
})();
