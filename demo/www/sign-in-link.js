// The one rule both demo pages share: the dovra:// link the stand-in provider sends back
// for a sign-in that the demo page started with `state`.
'use strict';

// A state the demo page makes: hex only, so it travels in a query and a link unchanged.
function isSignInState(state) {
  return typeof state === 'string' && /^[0-9a-f]{16,64}$/.test(state);
}

function signInReturnLink(state) {
  return `dovra://auth/callback?code=demo-${state}#state=${state}`;
}

// Quotes `text` for a POSIX shell: a command the user can paste as it is.
function shellQuote(text) {
  return `'${String(text).replaceAll("'", `'\\''`)}'`;
}
