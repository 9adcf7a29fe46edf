// The page as an app: the service worker that keeps the game for starts with
// no network (sw.js).
'use strict';
(() => {
  // Only a secure page (https, or this machine) may have a worker; anywhere
  // else the game plays from the network as it always did, and says nothing.
  if (!window.isSecureContext || !('serviceWorker' in navigator)) return;
  addEventListener('load', () => {
    // A page the worker started tells it so, so that it may let go of the
    // release a page closed meanwhile played.
    const worker = navigator.serviceWorker.controller;
    if (worker) worker.postMessage('started');
    navigator.serviceWorker.register('sw.js', {updateViaCache: 'none'}).catch(() => {});
  });
})();
