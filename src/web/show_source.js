// The embeds of shows, found as the plug-in was chosen for them: an <embed> or
// <object> whose type is application/x-QSX-viewer, or whose source (`src`,
// `data`) ends in .qsx (in any case, before any query). Shared by the page
// script and the browser extension's content script.
// Answers the show's absolute address ('' when the element names none, or
// names one that is no address), or null for any other element.
function qsxShowSource(el) {
  const tag = el.tagName;
  if (tag !== 'EMBED' && tag !== 'OBJECT') return null;
  const src = tag === 'EMBED' ? el.getAttribute('src') : el.getAttribute('data');
  const type = (el.getAttribute('type') || '').trim().toLowerCase();
  const path = src ? src.split(/[?#]/)[0].toLowerCase() : '';
  if (type !== 'application/x-qsx-viewer' && !path.endsWith('.qsx')) return null;
  if (!src) return '';
  try {
    return new URL(src, el.ownerDocument.baseURI).href;
  } catch (e) {
    return '';
  }
}
