// The standalone viewer (viewer.html): a show from viewer.html?file=URL, from
// viewer.html#file=URL (the URL taken as it stands, unescaped, for a browser
// extension that sends a link to a show here and cannot escape it), from the
// Open button or dropped on the page; a toolbar around the viewer, and
// #slide=N to open at a slide (viewer.html?file=URL#slide=3,
// viewer.html#slide=3&file=URL).
'use strict';
const $ = (id) => document.getElementById(id);
const view = $('view');
const main = $('main');
const statusText = $('status');
const slideBox = $('slide');
let viewer = null;
let name = '';
// How the slide is sized: 'page', 'width' or a zoom (1: 1024 x 768).
let fit = 'page';
const kScrollBar = 16;
const kSlide = { width: 1024, height: 768 };

// The hash: the slide to show and, as the extension writes it, the show's
// address (everything after "file=").
function parseHash(hash) {
  const h = hash.replace(/^#/, '');
  const at = h.startsWith('file=') ? 0 : h.indexOf('&file=');
  const file = at < 0 ? null : h.slice(at + (at === 0 ? 5 : 6));
  const head = at < 0 ? h : h.slice(0, at);
  const m = /(?:^|&)slide=(\d+)/.exec(head);
  return { slide: m ? Number(m[1]) : null, file };
}

function setStatus(text, error) {
  statusText.textContent = text;
  statusText.classList.toggle('error', !!error);
}

function sizeView() {
  const room = { width: main.clientWidth - 16, height: main.clientHeight - 16 };
  let width;
  if (fit === 'page') width = Math.min(room.width - kScrollBar, (room.height * 4) / 3);
  else if (fit === 'width') width = room.width - kScrollBar;
  else width = kSlide.width * fit;
  width = Math.max(64, Math.floor(width));
  // Centred on whole pixels: the room left on each side is the same.
  const height = (w) => Math.round((w * 3) / 4);
  for (let i = 0; i < 4 && fit === 'page' &&
       ((room.width - width - kScrollBar) % 2 !== 0 || (room.height - height(width)) % 2 !== 0); ++i) --width;
  view.style.width = width + kScrollBar + 'px';
  view.style.height = height(width) + 'px';
  main.classList.toggle('wide', fit !== 'page');
  $('fit-page').setAttribute('aria-pressed', String(fit === 'page'));
  $('fit-width').setAttribute('aria-pressed', String(fit === 'width'));
  $('zoom').value = typeof fit === 'number' ? String(fit) : '';
}
new ResizeObserver(sizeView).observe(main);
$('fit-page').addEventListener('click', () => { fit = 'page'; sizeView(); });
$('fit-width').addEventListener('click', () => { fit = 'width'; sizeView(); });
$('zoom').addEventListener('change', (e) => {
  fit = e.target.value ? Number(e.target.value) : 'page';
  sizeView();
});

function updateControls() {
  const count = viewer ? viewer.slideCount : 0;
  const slide = viewer ? viewer.currentSlide() : 0;
  if (document.activeElement !== slideBox) slideBox.value = count > 0 ? String(slide) : '';
  slideBox.disabled = count === 0;
  $('count').textContent = 'of ' + count;
  $('previous').disabled = count === 0 || slide <= 1;
  $('next').disabled = count === 0 || slide >= count;
  for (const id of ['present', 'print']) $(id).disabled = count === 0;
  $('download').disabled = !viewer || !viewer.data;
}

function show(source, shownName, slide) {
  $('hint').style.display = 'none';
  name = shownName || 'show.qsx';
  $('name').textContent = name;
  $('name').title = name;
  setStatus('loading…');
  if (viewer) viewer.destroy();
  viewer = Qsx.create(view, source);
  viewer.startSlide = slide;
  updateControls();
  // The page is the viewer: its keys work without a click first.
  view.focus({ preventScroll: true, focusVisible: false });
}

view.addEventListener('qsx-load', (e) => {
  const d = e.detail;
  if (d.status === 0) {
    const problems = d.summary.problems.length + d.summary.problemsNotListed;
    setStatus(d.slideCount + (d.slideCount === 1 ? ' slide' : ' slides') +
      (problems > 0 ? ' · ' + problems + (problems === 1 ? ' problem' : ' problems') : ''));
    if (viewer.startSlide) viewer.scrollToSlide(Math.min(viewer.slideCount, viewer.startSlide));
  } else {
    setStatus('This file cannot be shown: ' + d.message, true);
  }
  document.title = name + ' – qsx viewer';
  updateControls();
});
view.addEventListener('qsx-problems', (e) => {
  $('problems').hidden = e.detail.count === 0 && !e.detail.slides.some((s) => s.length > 0);
  $('problems').textContent = 'Problems';
});
view.addEventListener('qsx-slidefailed', (e) => {
  setStatus(statusText.textContent + ' · slide ' + e.detail.slide + ' failed', true);
});
view.addEventListener('qsx-slidechange', (e) => {
  updateControls();
  // The address names the slide shown, for a link to it.
  const { file } = parseHash(location.hash);
  const hash = '#slide=' + e.detail.slide + (file !== null ? '&file=' + file : '');
  if (location.hash !== hash && (e.detail.slide !== 1 || location.hash.includes('slide='))) {
    history.replaceState(null, '', hash);
  }
});
window.addEventListener('hashchange', () => {
  const { slide } = parseHash(location.hash);
  if (viewer && slide) viewer.scrollToSlide(slide);
});

slideBox.addEventListener('keydown', (e) => {
  if (e.key === 'Enter') {
    const k = parseInt(slideBox.value, 10);
    if (viewer && k >= 1 && k <= viewer.slideCount) viewer.scrollToSlide(k);
    else updateControls();
    view.focus({ focusVisible: false });
  } else if (e.key === 'Escape') {
    updateControls();
    view.focus({ focusVisible: false });
  }
});
slideBox.addEventListener('blur', updateControls);
$('previous').addEventListener('click', () => viewer && viewer.scrollLines(-1));
$('next').addEventListener('click', () => viewer && viewer.scrollLines(1));
$('present').addEventListener('click', () => viewer && viewer.present().catch((e) => setStatus(String(e.message || e), true)));
$('download').addEventListener('click', () => viewer && viewer.download(name));
$('print').addEventListener('click', () => Qsx.print());
$('problems').addEventListener('click', () => viewer && viewer.showProblems());
$('open').addEventListener('click', () => $('open-file').click());
document.addEventListener('keydown', (e) => {
  if ((e.ctrlKey || e.metaKey) && (e.key === 'o' || e.key === 'O')) {
    e.preventDefault();
    $('open-file').click();
  }
});

const params = new URLSearchParams(location.search);
const file = params.get('file');
// The address a reader went to, as the extension hands it over: fetched with
// the reader's cookies for that site, as the browser would have, when the
// viewer is the page itself; without any in a frame, where any page could
// have put it.
const start = parseHash(location.hash);
if (file !== null) {
  show({ url: file }, file.split(/[?#]/)[0].split('/').pop(), start.slide);
} else if (start.file !== null) {
  show({ url: start.file, credentials: window.top === window ? 'include' : 'omit' },
    start.file.split(/[?#]/)[0].split('/').pop(), start.slide);
}
$('open-file').addEventListener('change', async (e) => {
  const f = e.target.files[0];
  if (f) show({ data: await f.arrayBuffer() }, f.name);
  e.target.value = '';
});
main.addEventListener('dragover', (e) => { e.preventDefault(); main.classList.add('dragging'); });
main.addEventListener('dragleave', () => main.classList.remove('dragging'));
main.addEventListener('drop', async (e) => {
  e.preventDefault();
  main.classList.remove('dragging');
  const f = e.dataTransfer.files[0];
  if (f) show({ data: await f.arrayBuffer() }, f.name);
});
updateControls();
