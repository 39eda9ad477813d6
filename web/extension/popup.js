// The toolbar popup: the viewer on or off for the site of the current tab.
// Switching reloads the tab, so that its page shows as the switch says.
'use strict';
(async () => {
  const box = document.getElementById('on');
  const siteText = document.getElementById('site');
  const stateText = document.getElementById('state');
  const [tab] = await chrome.tabs.query({ active: true, currentWindow: true });
  let address = tab && tab.url;
  // In the standalone viewer the site is that of the show it shows.
  const viewer = chrome.runtime.getURL('viewer.html');
  let showAddress = null;
  if (address && address.startsWith(viewer)) {
    // (the address after "file=", as the extension's redirect writes it)
    const hash = new URL(address).hash.replace(/^#/, '');
    const at = hash.startsWith('file=') ? 0 : hash.indexOf('&file=');
    showAddress = at < 0 ? null : hash.slice(at + (at === 0 ? 5 : 6));
    address = showAddress;
  }
  let site = null;
  try {
    const u = new URL(address);
    if (u.protocol === 'http:' || u.protocol === 'https:') site = u.hostname;
  } catch (e) {
    // No address the extension may read, or none at all.
  }
  function describe() {
    stateText.textContent = box.checked
      ? 'Shows on this site open in the viewer.'
      : 'Off: this site\u2019s pages are left as they are.';
  }
  if (!site) {
    siteText.textContent = 'This page';
    stateText.textContent = 'The viewer works on http and https pages.';
    return;
  }
  siteText.textContent = site;
  const key = 'off:' + site;
  box.checked = !(await chrome.storage.local.get(key))[key];
  box.disabled = false;
  describe();
  box.addEventListener('change', async () => {
    describe();
    box.disabled = true;
    await chrome.runtime.sendMessage({ type: 'qsx-set-site', site, on: box.checked });
    // The viewer switched off for its show's site: the show's own address,
    // which now downloads as without the extension.
    if (showAddress && !box.checked) await chrome.tabs.update(tab.id, { url: showAddress });
    else await chrome.tabs.reload(tab.id);
    box.disabled = false;
  });
})();
