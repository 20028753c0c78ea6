// The stand-in provider: "signs in" the demo user and sends the browser to the dovra://
// link that returns the sign-in to the running dovra.
'use strict';

(async () => {
  const state = new URLSearchParams(location.search).get('state');
  const message = document.getElementById('provider-message');
  if (!isSignInState(state)) {
    message.textContent =
      'This sign-in request has no valid state: start it again from the dovra demo.';
    return;
  }
  const link = signInReturnLink(state);
  const button = document.getElementById('sign-in-as-demo-user');
  button.disabled = false;
  button.addEventListener('click', () => {
    message.textContent = 'Signed in. Your browser now hands the link back to dovra.';
    location.href = link;
  });

  document.getElementById('provider-link').textContent = link;
  document.getElementById('provider-return').hidden = false;
  try {
    const config = await (await fetch('/demo-config.json', { cache: 'no-store' })).json();
    document.getElementById('provider-command').textContent =
      `${shellQuote(config.dovraBinary)} ${shellQuote(link)}`;
  } catch (error) {
    document.getElementById('provider-command').textContent = `dovra ${shellQuote(link)}`;
  }
})();
