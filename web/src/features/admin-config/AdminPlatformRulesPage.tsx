import { titledPage } from '@/components/TitledPage';

export default titledPage('平台规则');
