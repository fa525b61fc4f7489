// The account the alerts are for. Bumped when an account ends: a toast or voice still waiting
// on the host for the previous account is dropped instead of shown to the next one.
let accountEpoch = 0;

/** The account has ended: what is still waiting on the host for it is dropped. */
export function forgetAlertAccount(): void {
  accountEpoch++;
}

/** The current account's mark: an alert compares it before and after waiting on the host. */
export function alertAccount(): number {
  return accountEpoch;
}
