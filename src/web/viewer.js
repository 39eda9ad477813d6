// The standalone viewer (viewer.html): a show from viewer.html?file=URL, from
// viewer.html#file=URL (the URL taken as it stands, unescaped, for a browser
// extension that sends a link to a show here and cannot escape it), from the
// open-file button or dropped on the page.
'use strict';
const view = document.getElementById('view');
const statusText = document.getElementById('status');
let viewer = null;
function show(source, name) {
  document.getElementById('hint').style.display = 'none';
  document.getElementById('name').textContent = name;
  statusText.textContent = 'loading…';
  if (viewer) viewer.destroy();
  viewer = Qsx.create(view, source);
  // The page is the viewer: its keys work without a click first.
  view.focus();
}
view.addEventListener('qsx-load', (e) => {
  const d = e.detail;
  statusText.textContent = d.status === 0 ? d.slideCount + ' slides' : 'cannot show this file (status ' + d.status + ')';
  document.title = (document.getElementById('name').textContent || 'qsx') + ' – qsx viewer';
});
view.addEventListener('qsx-slidefailed', (e) => {
  statusText.textContent += ' · slide ' + e.detail.slide + ' failed';
});
const file = new URLSearchParams(location.search).get('file');
// The address a reader went to, as the extension hands it over: fetched with
// the reader's cookies for that site, as the browser would have, when the
// viewer is the page itself; without any in a frame, where any page could
// have put it.
const address = location.hash.startsWith('#file=') ? location.hash.slice('#file='.length) : null;
if (file) {
  show({ url: new URL(file, location.href).href }, file.split('/').pop());
} else if (address) {
  show({ url: new URL(address, location.href).href, credentials: window.top === window ? 'include' : 'omit' },
    address.split('/').pop());
}
document.getElementById('open').addEventListener('change', async (e) => {
  const f = e.target.files[0];
  if (f) show({ data: await f.arrayBuffer() }, f.name);
});
const main = document.getElementById('main');
main.addEventListener('dragover', (e) => { e.preventDefault(); main.classList.add('dragging'); });
main.addEventListener('dragleave', () => main.classList.remove('dragging'));
main.addEventListener('drop', async (e) => {
  e.preventDefault();
  main.classList.remove('dragging');
  const f = e.dataTransfer.files[0];
  if (f) show({ data: await f.arrayBuffer() }, f.name);
});
