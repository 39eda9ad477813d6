// The extension in every frame of a page: each <embed> and <object> of a show
// (type application/x-QSX-viewer, or a source ending in .qsx: what the page
// script looks for) becomes a frame of the extension's own viewer page,
// embed.html, and the show's bytes are handed to it. The viewer, its worker
// and its wasm then run with the extension's origin and policy, whatever the
// page's own policy allows; the page sees a frame it cannot look into.
(() => {
  'use strict';
  const frameUrl = chrome.runtime.getURL('embed.html');
  const frameOrigin = new URL(frameUrl).origin;
  const seen = new WeakSet();

  // (qsxShowSource, the page script's embed detector, comes with show-source.js)
  const showSource = qsxShowSource;

  // As the page script sizes its viewers: the attribute, the style, else what
  // the page's style sheets make of the element (a box of the browser's
  // default size for an unsized embed counts as unsized). A held embed has
  // no box, its source taken off, but its style is still computed.
  const kUnsizedBox = { width: '300px', height: '150px' };
  function sizeOf(el, attribute, fallback) {
    const value = (el.getAttribute(attribute) || '').trim();
    if (/^\d+$/.test(value)) return value + 'px';
    if (/^\d+(\.\d+)?(%|px|em|vh|vw)$/.test(value)) return value;
    if (el.style[attribute]) return el.style[attribute];
    const computed = getComputedStyle(el)[attribute];
    return /px$/.test(computed) && computed !== kUnsizedBox[attribute] ? computed : fallback;
  }

  // The show as the page itself would fetch it (its cookies, its referrer).
  // null when the page may not read it (another host that does not allow it):
  // the viewer frame, which has the extension's access, fetches it then.
  async function fetchShow(url) {
    if (!/^https?:/i.test(url)) return null;
    try {
      const response = await fetch(url);
      return response.ok ? await response.arrayBuffer() : null;
    } catch (e) {
      return null;
    }
  }

  // The frame is told which show to take by the extension itself: the
  // background keeps the address this script found under a token, and the
  // frame, named by the token, asks for it. The page, which can read the
  // frame's address, can at most show the same show again; it can never hand
  // the frame an address. The bytes fetched here go to the frame with a key
  // that only the background and this script know.
  function replace(el, url) {
    const token = crypto.randomUUID();
    const key = crypto.randomUUID();
    const frame = document.createElement('iframe');
    frame.title = 'qsx viewer';
    if (el.id) frame.id = el.id;
    if (el.className) frame.className = el.className;
    frame.style.cssText = el.style.cssText;
    frame.style.width = sizeOf(el, 'width', '500px');
    frame.style.height = sizeOf(el, 'height', '300px');
    frame.style.border = '0';
    frame.style.verticalAlign = 'bottom';
    frame.dataset.qsxSource = url;
    let bytes = url ? fetchShow(url) : Promise.resolve(null);
    const registered = chrome.runtime.sendMessage({ type: 'qsx-embed', token, key, url }).catch(() => false);
    // The bytes go over once; should the frame load again, it fetches the show.
    frame.addEventListener('load', async () => {
      const data = await bytes;
      bytes = Promise.resolve(null);
      if (!frame.contentWindow) return;
      frame.contentWindow.postMessage({ type: 'qsx-show', key, data }, frameOrigin, data ? [data] : []);
    });
    registered.then(() => {
      frame.src = frameUrl + '#' + token;
    });
    el.replaceWith(frame);
  }

  // Until the background says whether the site is on, the shows found are
  // held: their source is taken off, so that the browser neither fetches
  // them nor, for a show it cannot display, starts a download; a site that
  // is off gets them back as they were.
  let on = null;
  const held = [];

  function found(el) {
    // (an embed inside an object of a show went with the object)
    if (seen.has(el) || !el.isConnected) return;
    const url = showSource(el);
    if (url === null) return;
    seen.add(el);
    if (on) {
      replace(el, url);
      return;
    }
    const attribute = el.tagName === 'EMBED' ? 'src' : 'data';
    const value = el.getAttribute(attribute);
    el.removeAttribute(attribute);
    held.push({ el, url, attribute, value });
  }

  function scan(root) {
    if (root.nodeType !== Node.ELEMENT_NODE) return;
    if (root.matches('embed, object')) found(root);
    for (const el of root.querySelectorAll('embed, object')) found(el);
  }

  const observer = new MutationObserver((records) => {
    for (const record of records) for (const node of record.addedNodes) scan(node);
  });

  function decide(answer) {
    on = answer === true;
    for (const h of held.splice(0)) {
      if (on) {
        if (h.el.isConnected) replace(h.el, h.url);
      }
      else if (h.value !== null) h.el.setAttribute(h.attribute, h.value);
    }
    if (!on) observer.disconnect();
  }

  // Whether the reader has the viewer on for the site of this tab (the
  // background knows the tab's address, also for a frame from another site).
  if (document.documentElement) {
    scan(document.documentElement);
    observer.observe(document.documentElement, { childList: true, subtree: true });
    chrome.runtime.sendMessage({ type: 'qsx-enabled' }).then(decide, () => decide(false));
  }
})();
