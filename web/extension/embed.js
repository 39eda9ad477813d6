// The viewer in place of an embedded show. Which show it takes comes from the
// extension: its address hash holds a token under which the content script
// that made the frame registered the address it found; the background hands
// it over once. The show's bytes, fetched as the page would, come from that
// content script with the registered key; a message without it is ignored,
// and no address is ever taken from a message. Without bytes the frame
// fetches the registered address itself, without cookies, unless it lies on
// a private network the page is not on.
'use strict';
(() => {
  const view = document.getElementById('view');
  const token = location.hash.slice(1);
  let shown = false;
  let bytes = null;
  let gotBytes;
  const bytesCame = new Promise((resolve) => (gotBytes = resolve));
  window.addEventListener('message', (e) => {
    const m = e.data;
    if (e.source !== window.parent || !m || m.type !== 'qsx-show' || typeof m.key !== 'string') return;
    gotBytes(m);
  });
  const show = (options) => {
    if (shown) return;
    shown = true;
    Qsx.create(view, options);
  };
  chrome.runtime.sendMessage({ type: 'qsx-embed-show', token }).then(async (embed) => {
    if (!embed || typeof embed.url !== 'string') {
      show({});
      return;
    }
    const m = await Promise.race([bytesCame, new Promise((resolve) => setTimeout(() => resolve(null), 10000))]);
    if (m && m.key === embed.key && m.data instanceof ArrayBuffer) bytes = m.data;
    if (bytes) show({ data: bytes });
    else if (embed.allowed && /^https?:/i.test(embed.url)) show({ url: embed.url, credentials: 'omit' });
    else show({});
  }, () => show({}));
})();
