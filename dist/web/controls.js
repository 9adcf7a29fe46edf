'use strict';
// The touch controls around the game's picture: buttons that feed the game the
// keys a keyboard would (through Module.pigmentPage.control), and show the
// selection and the modes as pressed or not. They show on a touch screen, or
// as soon as the page is touched, and the player may hide them.
(() => {
  const page = Module.pigmentPage;
  const root = document.documentElement;
  const touch = document.getElementById('touch');
  const toggle = document.getElementById('touch-toggle');
  const named = name => touch.querySelector(`button[aria-label="${name}"]`);
  const pressed = (button, on) => button.setAttribute('aria-pressed', on ? 'true' : 'false');
  const isPressed = button => button.getAttribute('aria-pressed') == 'true';

  // The selection as the game has it, whatever chose it: colours 0 red, 1
  // green, 2 blue; facings 0 up, 1 right, 2 down, 3 left, 4 extractor.
  const colours = ['Red', 'Green', 'Blue'].map(named);
  const facings = ['Up', 'Right', 'Down', 'Left', 'Extractor'].map(named);
  page.showSelection = (color, facing) => {
    colours.forEach((button, i) => pressed(button, i == color));
    facings.forEach((button, i) => pressed(button, i == facing));
  };

  // A mode is on until pressed again; every other control is one key's hit.
  const modes = new Set(['Harvest', 'Upgrade all']);
  for (const button of touch.querySelectorAll('button')) {
    const name = button.getAttribute('aria-label');
    button.addEventListener('click', () => {
      button.blur();  // the keyboard stays the game's
      if (!modes.has(name)) {
        page.control(name);
        return;
      }
      if (!page.worldShown || page.ended) return;
      pressed(button, !isPressed(button));
      page.control(name, isPressed(button));
    });
  }
  // A finger held on the field while harvesting is a harvest.
  document.querySelector('canvas').addEventListener('touchstart', () => {
    if (isPressed(named('Harvest'))) page.notePlayed();
  }, {passive: true});

  // Shown on a touch screen; the player's choice to hide them is kept.
  const kHiddenKey = 'pigmentburgh-touch-controls-hidden';
  const remembered = () => {
    try {
      return localStorage.getItem(kHiddenKey) == '1';
    } catch {
      return false;
    }
  };
  const show = on => {
    root.classList.toggle('controls-hidden', !on);
    pressed(toggle, on);
  };
  const becomeTouch = () => {
    root.classList.add('touch');
    show(!remembered());
  };
  // A touch screen has its controls from the first paint (index.html); a
  // page touched later gets them then.
  if (root.classList.contains('touch')) becomeTouch();
  addEventListener('touchstart', () => root.classList.contains('touch') || becomeTouch(), {passive: true, capture: true});
  toggle.addEventListener('click', () => {
    toggle.blur();
    const on = root.classList.contains('controls-hidden');
    show(on);
    try {
      localStorage.setItem(kHiddenKey, on ? '0' : '1');
    } catch {
      // a browser that keeps nothing asks again next time
    }
  });

  // A double tap or a pinch never zooms the page (Safari's gestures too).
  for (const kind of ['gesturestart', 'dblclick'])
    document.addEventListener(kind, event => event.preventDefault(), {passive: false});
})();
