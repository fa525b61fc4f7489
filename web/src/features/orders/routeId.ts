// The id of an order page's route.

/**
 * A route id as a positive integer in its plain decimal form; anything else is null,
 * so raw route text never reaches a request path.
 */
export function parseRouteId(raw: string | undefined): number | null {
  if (raw === undefined || !/^[1-9]\d*$/.test(raw)) return null;
  const id = Number(raw);
  return Number.isSafeInteger(id) ? id : null;
}
