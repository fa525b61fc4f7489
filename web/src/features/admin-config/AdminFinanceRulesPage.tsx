import { titledPage } from '@/components/TitledPage';

export default titledPage('财务规则');
