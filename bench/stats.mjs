// The benchmarks' one summary of a list of figures: percentiles by nearest rank. The p-th
// percentile of n values is the ceil(p/100 * n)-th smallest (the smallest for p = 0), always a
// value that was measured, never one between two runs. The median is the 50th percentile: of an
// even count, the lower of the two middle values. No values give undefined (printed as missing).

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  const rank = Math.min(sorted.length, Math.max(1, Math.ceil((p / 100) * sorted.length)));
  return sorted[rank - 1];
}

export const median = (values) => percentile(values, 50);

export const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
