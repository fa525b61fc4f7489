// One entry of a hub list: icon, title line, one line of details and, on the right,
// an action area whose clicks stay there.
import type { MouseEvent, ReactNode } from 'react';
import { Avatar } from 'antd';
import { themeColor } from '@/shared/themeColors';

export interface HubRowProps {
  icon: ReactNode;
  title: ReactNode;
  details: ReactNode[];
  action?: ReactNode;
  onOpen?: () => void;
}

const stop = (event: MouseEvent) => event.stopPropagation();

export default function HubRow({ icon, title, details, action, onOpen }: HubRowProps) {
  return (
    <div
      data-testid="hub-row"
      onClick={onOpen}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        padding: '12px 16px',
        border: '1px solid #f0f0f0',
        borderRadius: 8,
        background: '#fff',
        cursor: onOpen ? 'pointer' : undefined,
      }}
    >
      <Avatar icon={icon} style={{ background: '#e6f4ff', color: themeColor.primary, flex: 'none' }} />
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, flexWrap: 'wrap' }}>{title}</div>
        <div
          style={{
            display: 'flex',
            alignItems: 'baseline',
            gap: 12,
            marginTop: 4,
            whiteSpace: 'nowrap',
            overflow: 'hidden',
            color: 'rgba(0,0,0,0.45)',
          }}
        >
          {details.map((detail, index) => (
            <span key={index}>{detail}</span>
          ))}
        </div>
      </div>
      {action !== undefined && (
        <div onClick={stop} style={{ flex: 'none' }}>
          {action}
        </div>
      )}
    </div>
  );
}
