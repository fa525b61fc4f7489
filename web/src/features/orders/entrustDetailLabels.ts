// What the entrust detail shows: its status tag, and the texts and colours of the audits.
import { readNumber } from '@/shared/read';
import type { IngredientCard } from './types';

const ENTRUST_DETAIL_COLORS = new Map<string, string>([
  ['待接单', 'blue'],
  ['已付款', 'orange'],
  ['已采购', 'cyan'],
  ['已到货', 'geekblue'],
  ['已取货', 'purple'],
  ['已完成', 'green'],
]);

/** The entrust detail's tag colour by its status text; undefined is the default look. */
export function entrustDetailColor(displayStatus: string | null | undefined): string | undefined {
  return displayStatus ? ENTRUST_DETAIL_COLORS.get(displayStatus) : undefined;
}

export const ingredientStatusText = (status: string | undefined): string =>
  status === 'warning' ? '注意' : status === 'violation' ? '风险' : '合规';

export function auditStatusText(status: number): string {
  if (status === 1) return '全部合规';
  if (status === 3) return '含风险提示';
  return '含注意项';
}

/** The risk figures of an audit that has items to note or risks; each only when above 0. */
export function riskFigures(status: number, riskHigh: number, riskMedium: number, allergen: number): string[] {
  if (status !== 2 && status !== 3) return [];
  const figures: string[] = [];
  if (riskHigh > 0) figures.push(`高风险 ${riskHigh} 项`);
  if (riskMedium > 0) figures.push(`中风险 ${riskMedium} 项`);
  if (allergen > 0) figures.push(`过敏原 ${allergen} 项`);
  return figures;
}

export function ingredientCount(card: IngredientCard | null | undefined): number {
  return readNumber(card?.summary.total) ?? card?.ingredients.length ?? 0;
}

/** A change's tag colour by the status it went to. */
export function changeColor(to: string | undefined): string {
  if (to === 'warning') return 'orange';
  if (to === 'violation') return 'red';
  return 'green';
}
