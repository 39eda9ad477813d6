// The extension's background: which sites the reader switched the viewer off
// for (kept in storage.local as "off:HOST"), and the network rules that open
// a link to a show, or an address typed for one, in the standalone viewer
// instead of downloading it.
'use strict';

const kOffPrefix = 'off:';
const kRedirectRule = 1;
const kFirstSiteRule = 100;
// Browsers allow an extension about a thousand rules that match by pattern.
const kMaxSiteRules = 900;
// A page or frame address whose path ends in .qsx, in any case.
const kShowAddress = '^https?://[^?#]*\\.[qQ][sS][xX]([?#].*)?$';
const kNavigations = ['main_frame', 'sub_frame'];

function siteOf(url) {
  try {
    const u = new URL(url);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.hostname : null;
  } catch (e) {
    return null;
  }
}

async function isOn(site) {
  if (!site) return false;
  const key = kOffPrefix + site;
  return !(await chrome.storage.local.get(key))[key];
}

function escapeForPattern(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// The rules: every navigation to a show goes to the viewer (the address as it
// stands after "#file=", since a rule cannot escape it), except on the sites
// switched off, whose shows download as they would without the extension.
async function rules() {
  const all = await chrome.storage.local.get(null);
  const off = Object.keys(all).filter((k) => k.startsWith(kOffPrefix) && all[k])
    .map((k) => k.slice(kOffPrefix.length)).sort().slice(0, kMaxSiteRules);
  const list = [{
    id: kRedirectRule,
    priority: 1,
    action: { type: 'redirect', redirect: { regexSubstitution: chrome.runtime.getURL('viewer.html') + '#file=\\0' } },
    condition: { regexFilter: kShowAddress, resourceTypes: kNavigations },
  }];
  off.forEach((site, i) => list.push({
    id: kFirstSiteRule + i,
    priority: 2,
    action: { type: 'allow' },
    condition: { regexFilter: '^https?://' + escapeForPattern(site) + '(:[0-9]+)?[/?#]', resourceTypes: kNavigations },
  }));
  return list;
}

// One update at a time: each replaces all of the extension's rules.
let updating = Promise.resolve();
function updateRules() {
  updating = updating.then(async () => {
    const old = await chrome.declarativeNetRequest.getDynamicRules();
    await chrome.declarativeNetRequest.updateDynamicRules({
      removeRuleIds: old.map((r) => r.id),
      addRules: await rules(),
    });
  }).catch((e) => console.error('qsx: the navigation rules were not updated:', e));
  return updating;
}

chrome.runtime.onInstalled.addListener(updateRules);
chrome.runtime.onStartup.addListener(updateRules);

// Whether `host` is on this machine or a private network (loopback, private
// and link-local ranges, .local names).
function isPrivateHost(host) {
  const h = host.replace(/^\[|\]$/g, '').toLowerCase();
  if (h === 'localhost' || h.endsWith('.localhost') || h.endsWith('.local') || h === '::1' || h === '::') return true;
  if (/^(fc|fd|fe[89ab])[0-9a-f]*:/.test(h)) return true;
  const v4 = /^(\d+)\.(\d+)\.(\d+)\.(\d+)$/.exec(h);
  if (!v4) return false;
  const [a, b] = [Number(v4[1]), Number(v4[2])];
  return a === 127 || a === 10 || a === 0 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168) ||
    (a === 169 && b === 254) || (a === 100 && b >= 64 && b <= 127);
}

// The embeds the content scripts found, by token, until their frame asks
// (kept in session storage: the background may be stopped meanwhile).
const kEmbedPrefix = 'embed:';

chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (!message || sender.id !== chrome.runtime.id) return false;
  if (message.type === 'qsx-embed' && typeof message.token === 'string' && typeof message.url === 'string' &&
      sender.tab) {
    let allowed = false;
    try {
      // The frame may fetch the show itself only where the page could have
      // reached it: a page on the internet cannot send it to a private host.
      const page = new URL(sender.url);
      const show = new URL(message.url);
      allowed = /^https?:$/.test(show.protocol) && (!isPrivateHost(show.hostname) || isPrivateHost(page.hostname));
    } catch (e) {
      allowed = false;
    }
    const entry = { url: message.url, key: String(message.key), tab: sender.tab.id, allowed };
    chrome.storage.session.set({ [kEmbedPrefix + message.token]: entry }).then(() => sendResponse(true), () => sendResponse(false));
    return true;
  }
  // (asked only by the extension's own frame, never by a content script)
  if (message.type === 'qsx-embed-show' && typeof message.token === 'string' && !/^https?:/i.test(String(sender.url)) &&
      new URL(String(sender.url)).pathname === '/embed.html') {
    const k = kEmbedPrefix + message.token;
    chrome.storage.session.get(k).then(async (all) => {
      const entry = all[k];
      await chrome.storage.session.remove(k);
      // Only a frame in the tab whose content script found the embed.
      sendResponse(entry && sender.tab && sender.tab.id === entry.tab ? entry : null);
    }, () => sendResponse(null));
    return true;
  }
  if (message.type === 'qsx-enabled') {
    // A frame goes by the site of its tab, the one the popup switches.
    const url = sender.frameId === 0 || !sender.tab || !sender.tab.url ? sender.url : sender.tab.url;
    isOn(siteOf(url)).then(sendResponse, () => sendResponse(false));
    return true;
  }
  if (message.type === 'qsx-set-site') {
    // Only the extension's own pages (the popup) switch a site.
    if (sender.tab && !String(sender.url).startsWith(chrome.runtime.getURL(''))) return false;
    const site = siteOf('http://' + message.site + '/') === message.site ? message.site : null;
    if (!site) return false;
    const key = kOffPrefix + site;
    const change = message.on ? chrome.storage.local.remove(key) : chrome.storage.local.set({ [key]: true });
    change.then(updateRules).then(() => sendResponse(true), () => sendResponse(false));
    return true;
  }
  return false;
});
