// The page as an app: the service worker that keeps the game for starts with
// no network (sw.js), and the world kept by the browser: persistent storage
// asked for after the first play, and where it is refused, a quiet notice.
'use strict';
(() => {
  // Only a secure page (https, or this machine) may have a worker; anywhere
  // else the game plays from the network as it always did, and says nothing.
  if (window.isSecureContext && 'serviceWorker' in navigator) {
    addEventListener('load', () => {
      // A page the worker started tells it so, so that it may let go of the
      // release a page closed meanwhile played.
      const worker = navigator.serviceWorker.controller;
      if (worker) worker.postMessage('started');
      navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'}).catch(() => {});
    });
  }

  // Storage the site has not had kept may be cleared by the browser: when the
  // disk is short, or in WebKit after a week without a visit. The notice
  // saying so comes at most once a week in a browser.
  const kNoticeKey = 'pigmentburgh-storage-notice';
  const kWeekMillis = 7 * 24 * 60 * 60 * 1000;

  async function kept() {
    try {
      const storage = navigator.storage;
      if (!storage || !storage.persist) return false;
      return await storage.persisted() || await storage.persist();
    } catch {
      return false;
    }
  }

  function noticeDue() {
    try {
      const last = Number(localStorage.getItem(kNoticeKey)) || 0;
      const now = Date.now();
      // A clock set back since counts as a week gone.
      if (now >= last && now - last < kWeekMillis) return false;
      localStorage.setItem(kNoticeKey, String(now));
    } catch {
      // Not remembered: at most once for this page, since it asks once.
    }
    return true;
  }

  // The notice is quiet: it takes no click or touch, so that play goes on
  // through it, and it goes by itself. The download it offers is the bar's
  // own button, outlined while the notice shows.
  const kNoticeMillis = 20000;
  function quietNotice(text) {
    const box = Module.pigmentPage.notice(text, []);
    box.id = 'storage-notice';
    const download = document.getElementById('download-save');
    download.style.outline = '2px solid #ddd';
    setTimeout(() => {
      box.remove();
      download.style.outline = '';
    }, kNoticeMillis);
  }

  async function played() {
    const page = Module.pigmentPage;
    // A browser that keeps nothing was told of at the start.
    if (page.mountFailed || await kept() || !noticeDue()) return;
    quietNotice('This browser may clear the world after some time without a visit, or when its disk is short. ' +
                'Download the world now and then (the button below) to keep a copy; a game installed to the home ' +
                'screen is kept.');
  }

  if (window.Module && Module.pigmentPage) Module.pigmentPage.played = played;
})();
