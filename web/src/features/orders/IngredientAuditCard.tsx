// The result of one ingredient audit: its status, the risk figures, the ingredient
// list behind a toggle, the summary and the note on where the result comes from.
import { useState } from 'react';
import { Typography } from 'antd';
import { auditStatusText, ingredientCount, ingredientStatusText, riskFigures } from './entrustDetailLabels';
import type { IngredientCard } from './types';
import { themeColor } from '@/shared/themeColors';

export interface IngredientAuditCardProps {
  status?: number;
  riskHigh?: number;
  riskMedium?: number;
  allergen?: number;
  card?: IngredientCard | null;
}

const RISK_COLORS = [themeColor.error, '#fa8c16', '#722ed1'];
const STATUS_COLORS: Record<string, string> = { 注意: '#fa8c16', 风险: themeColor.error, 合规: themeColor.success };

export default function IngredientAuditCard({
  status = 0,
  riskHigh = 0,
  riskMedium = 0,
  allergen = 0,
  card,
}: IngredientAuditCardProps) {
  const [open, setOpen] = useState(false);
  if (status === 0) return null;

  const figures = riskFigures(status, riskHigh, riskMedium, allergen);
  const ingredients = card?.ingredients ?? [];
  return (
    <div
      data-testid="ingredient-audit"
      style={{ background: '#fafafa', borderRadius: 6, padding: 12, display: 'flex', flexDirection: 'column', gap: 6 }}
    >
      <Typography.Text strong>{`配料表审核 ${auditStatusText(status)}`}</Typography.Text>
      {figures.length > 0 && (
        <div style={{ display: 'flex', gap: 12, fontSize: 12 }}>
          {figures.map((figure, index) => (
            <span key={figure} style={{ color: RISK_COLORS[index] }}>
              {figure}
            </span>
          ))}
        </div>
      )}
      <Typography.Link onClick={() => setOpen((was) => !was)} style={{ fontSize: 12 }}>
        {`配料清单 (${ingredientCount(card)} 项) ${open ? '▾' : '▸'}`}
      </Typography.Link>
      {open && (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 2, fontSize: 12 }}>
          {ingredients.map((ingredient, index) => {
            const text = ingredientStatusText(ingredient.status);
            return (
              <div key={`${index}-${ingredient.name ?? ''}`} style={{ display: 'flex', gap: 8 }}>
                <span>{ingredient.name}</span>
                <span style={{ color: STATUS_COLORS[text] }}>{text}</span>
                {ingredient.detail && <span style={{ color: '#8c8c8c' }}>{ingredient.detail}</span>}
              </div>
            );
          })}
        </div>
      )}
      <Typography.Paragraph style={{ margin: 0, fontSize: 12 }}>{card?.summary.text ?? ''}</Typography.Paragraph>
      <Typography.Text type="secondary" style={{ fontSize: 11 }}>
        审核结果由 AI 生成并经站长确认，仅供参考，以实际包装配料表为准。
      </Typography.Text>
    </div>
  );
}
