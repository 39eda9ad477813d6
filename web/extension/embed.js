// The viewer in place of an embedded show: the extension's content script
// hands it the show, as its bytes (fetched as the page would) or as the URL
// to fetch. It takes one show and tells the page nothing about it.
'use strict';
(() => {
  const view = document.getElementById('view');
  let shown = false;
  window.addEventListener('message', (e) => {
    const m = e.data;
    if (shown || e.source !== window.parent || !m || m.type !== 'qsx-show') return;
    shown = true;
    if (m.data instanceof ArrayBuffer) {
      Qsx.create(view, { data: m.data });
    } else if (typeof m.url === 'string' && /^https?:/i.test(m.url)) {
      // Without cookies: any page can send a frame of this viewer an address.
      Qsx.create(view, { url: m.url, credentials: 'omit' });
    } else {
      Qsx.create(view, {});
    }
  });
})();
