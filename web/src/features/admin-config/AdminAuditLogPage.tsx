import { titledPage } from '@/components/TitledPage';

export default titledPage('审计日志');
